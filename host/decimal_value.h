#pragma once
// The number at the start of a settings value.
#include <cstdint>

// Converts the leading sign and decimal digits of `text`; conversion stops
// at the first other character and no digits give 0. Values beyond the
// 32-bit range stay at its nearest end.
int32_t parseLeadingDecimal(const char* text);
