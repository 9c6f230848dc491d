/*
 * Runs parseLeadingDecimal over a table of texts and expected numbers, each row as its own test.
 * Together the rows fix that an optional sign and the digits right after it count, that the first
 * other character ends the number, and that a text with no leading digits gives 0.
 */
#include "host/decimal_value.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct DecimalCase {
    const char* text;
    int32_t value;
};

class DecimalTable : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTable, TakesTheLeadingSignAndDigits) {
    // The quotes in the failure message make an empty text or a leading space visible.
    EXPECT_EQ(parseLeadingDecimal(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Values, DecimalTable,
                         testing::Values(DecimalCase{"0", 0}, DecimalCase{"1", 1}, DecimalCase{"2", 2},
                                         // What three characters of a stored 1234 give.
                                         DecimalCase{"123", 123}, DecimalCase{"-5", -5}, DecimalCase{"+7", 7},
                                         DecimalCase{"12x", 12}, DecimalCase{"x1", 0}, DecimalCase{"", 0},
                                         DecimalCase{"-", 0}, DecimalCase{" 1", 0}, DecimalCase{"007", 7},
                                         DecimalCase{"2147483647", 2147483647},
                                         DecimalCase{"-2147483648", INT32_MIN},
                                         // Beyond the 32-bit range: no overflow, the nearest end.
                                         DecimalCase{"99999999999", INT32_MAX},
                                         DecimalCase{"-99999999999", INT32_MIN}));

}  // namespace
