#include "host/decimal_value.h"

#include <limits>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t parseLeadingDecimal(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Accumulate towards the sign's own end, so that the most negative
    // value is reachable and nothing overflows.
    const int32_t limit = negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    int32_t value = 0;
    for (; isDigit(*text); ++text) {
        const int32_t digit = *text - '0';
        if (negative) {
            if (value < (limit + digit) / 10) {
                return limit;
            }
            value = value * 10 - digit;
        } else {
            if (value > (limit - digit) / 10) {
                return limit;
            }
            value = value * 10 + digit;
        }
    }
    return value;
}
