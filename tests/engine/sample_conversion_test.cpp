// Mix value to 16-bit sample: truncation, wrap, no clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/sample_conversion.h"

namespace {

// Fractions are cut towards zero, then the low 16 bits are kept: 40000 becomes 40000 - 65536 =
// -25536, and 2147483647.9 becomes 0x7FFFFFFF, whose low half is -1. Values beyond 32 bits,
// infinities and NaN are expected to give 0.
TEST(SampleConversion, TruncatesAndKeepsTheLowSixteenBits) {
    const struct {
        double mix;
        int16_t sample;
    } cases[] = {
        {0.0, 0},
        {-0.9, 0},
        {0.9, 0},
        {1.5, 1},
        {-1.5, -1},
        {32767.99, 32767},
        {-32768.5, -32768},
        {32768.7, -32768},
        {40000.0, -25536},
        {-40000.0, 25536},
        {65536.0, 0},
        {98303.2, 32767},
        {2147483647.9, -1},
        {-2147483648.9, 0},
        {2147483648.0, 0},
        {-2147483649.0, 0},
        {1e300, 0},
        {-1e300, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(toPcm16(c.mix), c.sample) << "mix " << c.mix;
}

}  // namespace
