#pragma once
// Mix value to 16-bit sample: truncate towards zero to a 32-bit integer and
// keep its low 16 bits; values outside the 16-bit range wrap, nothing clips.
#include <cstdint>

int16_t toPcm16(double mix);
