// Mix value to 16-bit sample, as the x86 conversion does it: truncate towards
// zero to 32 bits and keep the low half. A value outside the 32-bit range (or
// NaN) converts to 0x80000000 there, whose low half is 0.
#include "engine/sample_conversion.h"

namespace {

constexpr double INT32_LOWER_EXCLUSIVE = -2147483649.0;
constexpr double INT32_UPPER_EXCLUSIVE = 2147483648.0;

int16_t lowHalf(int32_t value) {
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    return static_cast<int16_t>(low >= 0x8000 ? low - 0x10000 : low);
}

}  // namespace

int16_t toPcm16(double mix) {
    if (!(mix > INT32_LOWER_EXCLUSIVE && mix < INT32_UPPER_EXCLUSIVE)) return 0;
    return lowHalf(static_cast<int32_t>(mix));
}
