/*
 * Checks that a pattern turned into text by formatPattern is read back unchanged by parsePattern,
 * and that malformed text is refused with the right line number and message. The tests of good
 * text parse through parseOk and compare whole patterns with samePattern. The cell test pins the
 * exact text of single steps, because a round trip alone would not notice the writer and the
 * reader changing their notation together. The refusals are driven by a table of bad lines,
 * followed by a separate check for a row given twice.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"
#include "tools/plk/pattern_text.h"

namespace {

// Reports a failed parse with its line and message but still returns the pattern, so a test's
// comparison runs afterwards as well.
Pattern parseOk(const std::string& text) {
    Pattern pattern;
    PatternTextError error{0, ""};
    EXPECT_TRUE(parsePattern(text, &pattern, &error)) << "line " << error.line << ": " << error.message;
    return pattern;
}

TEST(PatternText, CellShowsFieldsPlainly) {
    // The columns are key, instrument, volume, effect and param; the two-digit numbers are hex, so
    // volume 0x40 reads 40.
    EXPECT_EQ(formatCell(makeStep('Z', 2, 0x40, '1', 0x12)), "Z   02 40 1   12");
    EXPECT_EQ(formatCell(makeStep()), ".   .. .. .   ..");
    // Zero means empty for key, instrument and param, which print as dots, but it is a real value
    // for volume and effect, hence 00 and $00. The key 0xE9 is outside ASCII and is written as its
    // code.
    EXPECT_EQ(formatCell(makeStep(0xE9, 0, 0, 0, 0)), "$E9 .. 00 $00 ..");
    // '.' and '$' have a meaning of their own in the notation, so as a key or an effect they are
    // written as codes. Volume 255 is the empty volume and prints as dots.
    EXPECT_EQ(formatCell(makeStep('.', 0, 255, '$', 0)), "$2E .. .. $24 ..");
}

TEST(PatternText, EveryValueOfEveryFieldSurvivesTheRoundTrip) {
    for (int value = 0; value < 256; ++value) {
        Pattern pattern = emptyPattern();
        // The remainder keeps the row within 0 to 63 while the value runs to 255: value 200 lands
        // on row 8. The other fields hold their empty values, 255 for volume and -1 for effect.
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
    // The rows are out of order on purpose. Row 5 also has a one-digit number, no spaces around
    // the bars, single dots for two-digit fields and a "\r\n" ending, all of which the parser must
    // accept.
    Pattern p = parseOk(
        "# a comment\n"
        "\n"
        "  # an indented comment\n"
        "63 | m 01 20 . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n"
        "5|. .. .. . ..|. .. .. . ..|Q .. .. F 03|. . . . .\r\n");
    EXPECT_TRUE(samePattern(p, expected));
}

TEST(PatternText, EmptyTextIsAnEmptyPattern) {
    EXPECT_TRUE(samePattern(parseOk(""), emptyPattern()));
}

struct BadText {
    const char* text;
    int line;
    const char* message;  // part of the message
};

// What follows the row number in a line of four empty cells; the line break is included, so rows
// can be joined directly.
const char* const EMPTY_CELLS = " | . .. .. . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n";

TEST(PatternText, ErrorsNameTheLineAndTheFault) {
    const std::string row0 = std::string("00") + EMPTY_CELLS;
    // The row number cases have too few cells as well, so they also fix that the number is checked
    // first. Row 64 is the first one past the end. The last case shows that '#' starts a comment
    // only at the start of a line, not inside a cell.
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
        // The header comment pushes each case down one line, which shows that ignored lines still
        // count; hence c.line + 1 below.
        ASSERT_FALSE(parsePattern(std::string("# header\n") + c.text, &pattern, &error));
        EXPECT_EQ(error.line, c.line + 1);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
    Pattern pattern;
    PatternTextError error{0, ""};
    // row0 ends its own line, so the blank line is 2, the comment 3 and the repeated row 4.
    ASSERT_FALSE(parsePattern(row0 + "\n# c\n" + row0, &pattern, &error));
    EXPECT_EQ(error.line, 4);
    EXPECT_EQ(error.message, "duplicate row 00");
}

}  // namespace
