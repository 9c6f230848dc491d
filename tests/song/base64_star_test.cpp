/*
 * Checks the base64 decoder on a table of short inputs, then on two ways in which an input can
 * end. Each table row runs as a test of its own: it decodes into a marked buffer and compares the
 * return value, the reported count and the bytes. The count and the bytes are checked on failure
 * as well, because the decoder keeps what it wrote before the error.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "song/base64_star.h"

namespace {

// A result of -1 is a failure, and any other is the number of bytes. "QQ*xQUJD" gives 4: the group
// with the star adds "A" and decoding goes on with "ABC". With limit 4, "QUJDQUJD" writes "ABCA"
// and then fails.
struct Base64Case {
    const char* name;
    std::string input;
    int limit;
    int result;
    std::string bytes;  // what was written, whatever the result
};

// "QUJD" is "ABC", "QUI" is "AB", "QQ" is "A".
const Base64Case CASES[] = {
    {"full group", "QUJD", 0, 3, "ABC"},
    {"two groups", "QUJDQUJD", 0, 6, "ABCABC"},
    {"star in fourth place ends the data", "QUI*QUJD", 0, 2, "AB"},
    {"stars in third and fourth place", "QQ**QUJD", 0, 1, "A"},
    {"star in third place alone goes on", "QQ*xQUJD", 0, 4, "AABC"},
    {"star in first place", "*UJD", 0, -1, ""},
    {"star in second place", "QUJDQ*JD", 0, -1, "ABC"},
    {"equals sign is no pad", "QUJDQU==", 0, -1, "ABC"},
    {"plus is outside the alphabet", "QUJD+UJD", 0, -1, "ABC"},
    {"slash is outside the alphabet", "QU/D", 0, -1, ""},
    {"line break inside a group", "QUJDQU\nD", 0, -1, "ABC"},
    {"line break after a group", "QUJD\n", 0, -1, "ABC"},
    {"byte of 0x80 or above", "QUJDQU\xC3" "D", 0, -1, "ABC"},
    {"text ends inside a group", "QUJDQU", 0, -1, "ABC"},
    {"empty text", "", 0, -1, ""},
    {"url alphabet", "-_-_", 0, 3, "\xFB\xFF\xBF"},
    {"limit passed inside a group", "QUJDQUJD", 4, -1, "ABCA"},
    {"limit passed at a group's first byte", "QUJDQUJD", 3, -1, "ABC"},
    {"limit just reached", "QUJDQUJD", 6, 6, "ABCABC"},
    {"limit 0 is no limit", "QUJDQUJDQUJD", 0, 9, "ABCABCABC"},
};

class Base64StarDecoding : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64StarDecoding, WritesAndReturns) {
    const Base64Case& c = GetParam();
    uint8_t out[32];
    // No expected output is followed by this value, so a byte written too far shows up in the last
    // check.
    std::memset(out, 0xEE, sizeof out);
    // A count that no case expects, so a decoder that leaves it unset fails.
    int written = -99;
    int result = decodeBase64Star(out, c.input.data(), c.input.size(), c.limit, &written);
    EXPECT_EQ(result, c.result);
    // Stops here on a wrong count, since written is used as an index into out below.
    ASSERT_EQ(written, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.bytes.size()), c.bytes);
    EXPECT_EQ(out[written], 0xEE) << "wrote past its count";
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64StarDecoding, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Base64Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // Test names may not hold spaces, so "empty text" becomes
                                 // "empty_text". The cast is needed because isalnum is undefined
                                 // for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(Base64Star, InputEndsAtItsFirstNul) {
    const char input[] = "QUJD\0QUJD";
    uint8_t out[8] = {};
    // The length passed is 9: both halves and the NUL between them, without the closing one. The
    // result 3 shows that the NUL ends the input before its length does.
    EXPECT_EQ(decodeBase64Star(out, input, sizeof input - 1, 0), 3);
}

TEST(Base64Star, InputEndsAfterItsLength) {
    uint8_t out[8] = {};
    EXPECT_EQ(decodeBase64Star(out, "QUJDQUJD", 4, 0), 3);
}

}  // namespace
