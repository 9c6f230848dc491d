// Mix value to 16-bit sample, as the x86 conversion does it: truncate towards
// zero to 32 bits and keep the low half. A value outside the 32-bit range (or
// NaN) converts to 0x80000000 there, whose low half is 0.
#include "engine/sample_conversion.h"

namespace {

constexpr double INT32_LOWER_EXCLUSIVE = -2147483649.0;
constexpr double INT32_UPPER_EXCLUSIVE = 2147483648.0;

}  // namespace

int16_t toPcm16(double mix) {
    if (!(mix > INT32_LOWER_EXCLUSIVE && mix < INT32_UPPER_EXCLUSIVE)) return 0;
    return lowHalf(static_cast<int32_t>(mix));
}
