/*
 * Pins down the text form of a pattern from both sides. Cells and rows are compared with exact
 * strings, whole patterns are formatted, parsed again and compared with samePattern, and malformed
 * texts must be refused with the right line and message. parseOk serves the parses that should
 * succeed; tests of refusals call parsePattern directly because they look at the error it fills.
 * The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"
#include "tools/common/pattern_text.h"

namespace {

// The check is EXPECT_TRUE because gtest's ASSERT macros return without a value and do not compile
// in a function that returns one. After a failed parse the caller's comparison therefore still
// runs, on whatever rows were read.
Pattern parseOk(const std::string& text) {
    Pattern pattern;
    PatternTextError error{0, ""};
    EXPECT_TRUE(parsePattern(text, &pattern, &error)) << "line " << error.line << ": " << error.message;
    return pattern;
}

TEST(PatternText, CellShowsFieldsPlainly) {
    EXPECT_EQ(formatCell(makeStep('Z', 2, 0x40, '1', 0x12)), "Z   02 40 1   12");
    EXPECT_EQ(formatCell(makeStep()), ".   .. .. .   ..");
    // Volume 0 prints as 00 because only 255 means none, and effect 0 prints as $00 because its
    // none is -1; key E9 lies outside printable ASCII.
    EXPECT_EQ(formatCell(makeStep(0xE9, 0, 0, 0, 0)), "$E9 .. 00 $00 ..");
    // A key '.' or an effect '$' would be misread as none or as the start of an escape, so both
    // are written as codes.
    EXPECT_EQ(formatCell(makeStep('.', 0, 255, '$', 0)), "$2E .. .. $24 ..");
}

// plk play's screen shows rows in this form too, so they read as dump's.
TEST(PatternText, RowIsItsNumberThenTheCellsOfEachChannel) {
    const Step cells[CHANNEL_COUNT] = {makeStep('Z', 2, 0x40, '1', 0x12), makeStep(), makeStep(0xE9, 0, 0, 0, 0),
                                       makeStep('.', 0, 255, '$', 0)};
    EXPECT_EQ(formatRow(5, cells), "05 | Z   02 40 1   12 | .   .. .. .   .. | $E9 .. 00 $00 .. | $2E .. .. $24 ..");
    const Step empty[CHANNEL_COUNT] = {makeStep(), makeStep(), makeStep(), makeStep()};
    EXPECT_EQ(formatRow(63, empty), "63 | .   .. .. .   .. | .   .. .. .   .. | .   .. .. .   .. | .   .. .. .   ..");
}

TEST(PatternText, EveryValueOfEveryFieldSurvivesTheRoundTrip) {
    for (int value = 0; value < 256; ++value) {
        Pattern pattern = emptyPattern();
        // Each channel carries the value in another field, so one pattern tests them all. The
        // modulo moves the steps through the rows: value 200 lands on row 8. Values that mean
        // none, such as key 0, print as dots and must read back the same.
        pattern.steps[CHANNEL_A][value % 64] = makeStep(value, 0, 255, -1, 0);
        pattern.steps[CHANNEL_B][value % 64] = makeStep(0, value, 255, -1, 0);
        pattern.steps[CHANNEL_BASS][value % 64] = makeStep(0, 0, value, -1, 0);
        pattern.steps[CHANNEL_DRUMS][value % 64] = makeStep(0, 0, 255, value, value);
        ASSERT_TRUE(samePattern(parseOk(formatPattern(pattern)), pattern)) << "value " << value;
    }
}

TEST(PatternText, BusyPatternSurvivesTheRoundTrip) {
    Pattern pattern = busyPattern(3);
    EXPECT_TRUE(samePattern(parseOk(formatPattern(pattern)), pattern));
}

TEST(PatternText, RowsLeftOutAreEmptyAndCommentsIgnored) {
    Pattern expected = emptyPattern();
    expected.steps[CHANNEL_BASS][5] = makeStep('Q', 0, 255, 'F', 3);
    expected.steps[CHANNEL_A][63] = makeStep('m', 1, 0x20, -1, 0);
    // Row 63 stands before row 5 because order is free. The text also covers a one-digit row
    // number, cells without blanks around the bars, a single '.' in two-digit fields and a CR LF
    // end.
    Pattern p = parseOk(
        "# a comment\n"
        "\n"
        "  # an indented comment\n"
        "63 | m 01 20 . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n"
        "5|. .. .. . ..|. .. .. . ..|Q .. .. F 03|. . . . .\r\n");
    EXPECT_TRUE(samePattern(p, expected));
}

TEST(PatternText, TextWithoutAnyRowIsRefused) {
    for (const char* text : {"", "\n\n", "# only a comment\n", "\xEF\xBB\xBF", "\r\r\n"}) {
        SCOPED_TRACE(text);
        Pattern pattern;
        // Starting at -1 shows that the 0 expected below was set by parsePattern.
        PatternTextError error{-1, ""};
        ASSERT_FALSE(parsePattern(text, &pattern, &error));
        EXPECT_EQ(error.line, 0);
        EXPECT_NE(error.message.find("no row"), std::string::npos) << error.message;
    }
}

TEST(PatternText, LinesEndInLfCrLfOrCrAndAByteOrderMarkIsSkipped) {
    Pattern expected = emptyPattern();
    expected.steps[CHANNEL_A][0] = makeStep('Z', 1, 255, -1, 0);
    expected.steps[CHANNEL_DRUMS][1] = makeStep('B', 0, 255, 'D', 0);
    const std::string row0 = "00 | Z 01 .. . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..";
    const std::string row1 = "01 | . .. .. . .. | . .. .. . .. | . .. .. . .. | B .. .. D ..";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"LF", "# c\n" + row0 + "\n" + row1 + "\n"},
        {"CR LF", "# c\r\n" + row0 + "\r\n" + row1 + "\r\n"},
        {"CR", "# c\r" + row0 + "\r" + row1 + "\r"},
        {"mixed, no final break", "# c\r\n" + row0 + "\r" + row1},
        {"byte order mark", "\xEF\xBB\xBF" + row0 + "\n" + row1 + "\n"},
        {"byte order mark before a comment, CR", "\xEF\xBB\xBF# c\r" + row0 + "\r" + row1},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(samePattern(parseOk(c.text), expected)) << c.name;
    }
    // The line a fault is reported on counts every kind of line end.
    Pattern pattern;
    PatternTextError error{0, ""};
    ASSERT_FALSE(parsePattern("# a\r# b\r\n\n" + row0 + "\rxx | a\r", &pattern, &error));
    EXPECT_EQ(error.line, 5);
}

TEST(PatternText, ABadFieldIsQuotedInPartWithItsControlsVisible) {
    const std::string huge(1000000, '7');
    const struct {
        std::string text;
        const char* quoted;
    } cases[] = {
        {huge + " | a\n", "bad row number '777777777777777777777777...'"},
        {"00 | " + huge + " .. .. . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n",
         "bad key '777777777777777777777777...'"},
        {"0\x1b[2J | a\n", "bad row number '0\\x1B[2J'"},
    };
    // The inputs hold a field of a million characters and a terminal escape sequence; neither may
    // reach the message as it stands.
    for (const auto& c : cases) {
        Pattern pattern;
        PatternTextError error{0, ""};
        ASSERT_FALSE(parsePattern(c.text, &pattern, &error));
        // The substr keeps the test's own output short should the whole field ever be echoed.
        EXPECT_NE(error.message.find(c.quoted), std::string::npos) << error.message.substr(0, 200);
        EXPECT_LT(error.message.size(), 200u);
    }
}

struct BadText {
    const char* text;
    // Counted within text alone; the test puts a header line in front and expects one more.
    int line;
    const char* message;  // part of the message
};

const char* const EMPTY_CELLS = " | . .. .. . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n";

TEST(PatternText, ErrorsNameTheLineAndTheFault) {
    const std::string row0 = std::string("00") + EMPTY_CELLS;
    // The first four texts also have too few cells, yet the row number is what gets reported,
    // because it is checked first.
    const BadText cases[] = {
        {"64 | a", 1, "bad row number '64'"},
        {"x1 | a", 1, "bad row number 'x1'"},
        {"| a", 1, "bad row number ''"},
        {"100 | a", 1, "bad row number '100'"},
        {"00 | . .. .. . .. | . .. .. . ..\n", 1, "has 2 cells, want 4"},
        {"00 | . .. .. . .. | . .. .. . .. | . .. .. . .. | . .. .. . .. | x\n", 1, "has 5 cells"},
        {"00 | . .. .. . | . .. .. . .. | . .. .. . .. | . .. .. . ..\n", 1, "channel A has 4 fields, want 5"},
        {"00 | . .. .. . .. | . .. .. . .. . | . .. .. . .. | . .. .. . ..\n", 1, "channel B has 6 fields"},
        {"00 | . .. .. . .. | . .. .. . .. | . .. .. . .. | . 0G .. . ..\n", 1, "channel Drums: bad hex in instrument '0G'"},
        {"00 | . .. 1 . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n", 1, "channel A: bad hex in volume '1'"},
        {"00 | . .. .. . .. | . .. .. . .. | . .. .. . 123 | . .. .. . ..\n", 1, "channel Bass: bad hex in param '123'"},
        {"00 | ZZ .. .. . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n", 1, "channel A: bad key 'ZZ'"},
        {"00 | $G1 .. .. . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n", 1, "bad hex in key '$G1'"},
        {"00 | . .. .. $ .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n", 1, "channel A: bad effect '$'"},
        {"00 | # .. .. . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n", 1, "bad key '#'"},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.text);
        Pattern pattern;
        PatternTextError error{0, ""};
        ASSERT_FALSE(parsePattern(std::string("# header\n") + c.text, &pattern, &error));
        EXPECT_EQ(error.line, c.line + 1);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
    Pattern pattern;
    PatternTextError error{0, ""};
    ASSERT_FALSE(parsePattern(row0 + "\n# c\n" + row0, &pattern, &error));
    EXPECT_EQ(error.line, 4);
    EXPECT_EQ(error.message, "duplicate row 00");
}

}  // namespace
