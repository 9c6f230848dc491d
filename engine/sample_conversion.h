#pragma once
// Mix value to 16-bit sample: truncate towards zero to a 32-bit integer and
// keep its low 16 bits; values outside the 16-bit range wrap, nothing clips.
#include <cstdint>

int16_t toPcm16(double mix);

// The low 16 bits of a truncated mix, as a signed sample.
inline int16_t lowHalf(int32_t value) {
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    return static_cast<int16_t>(low >= 0x8000 ? low - 0x10000 : low);
}
