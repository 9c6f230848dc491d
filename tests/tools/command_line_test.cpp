// The tools' command-line layer: how arguments split into options and
// operands in either tool's style, where a bad one stops the split, and the
// readers of option values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/command_line.h"

namespace {

// Fills the tool's slot for fault wording; the tests compare the fault code and the argument
// named, not a message.
std::string noWords(LineFault, const char*) { return ""; }

// In this style "-x" is taken for an option, while a lone "-" stays an operand. In the double-dash
// style even the listed "-o" is an operand.
const ToolSpec ANY_DASH_TOOL = {"any", OptionStyle::ANY_DASH, noWords};
const ToolSpec DOUBLE_DASH_TOOL = {"double", OptionStyle::DOUBLE_DASH, noWords};
// The flag tells whether the option takes the next argument as its value. The table is passed
// without a count, so the entry with the null name marks its end.
const OptionSpec OPTIONS[] = {{"-o", true}, {"--loops", true}, {"--json", false}, {nullptr, false}};

struct SplitCase {
    const char* what;
    const ToolSpec* tool;
    size_t mostOperands;
    std::vector<const char*> arguments;
    bool wellFormed;
    LineFault fault;                  // when not well formed
    const char* faulty;               // the argument named, when not well formed
    std::string options;              // "name=value name" as split, up to the fault
    std::vector<std::string> operands;
    bool help;
};

// Flattens the options to one string in the order they were split, so that one comparison covers
// names, values and order. A flag has a null value and shows as its bare name: "--loops" "-3"
// "--json" becomes "--loops=-3 --json".
std::string optionsText(const CommandLine& line) {
    std::string text;
    for (const ParsedOption& option : line.options) {
        text += (text.empty() ? "" : " ") + option.name;
        if (option.value != nullptr) text += std::string("=") + option.value;
    }
    return text;
}

// Fills the fault column of well-formed rows, where the fault is not compared.
const LineFault NONE = LineFault::UNKNOWN_OPTION;

// Rows that fail also list what was split before the fault. With at most one operand, "a" "--json"
// "b" "c" keeps "a" and "--json", names "b" and never gets to "c"; an option whose value is
// missing is not kept. Help is reported by its own flag and does not appear among the options.
const SplitCase SPLIT_CASES[] = {
    {"operands and a flag in any order", &ANY_DASH_TOOL, ANY_OPERANDS, {"a.plk", "--json", "-"}, true, NONE,
     nullptr, "--json", {"a.plk", "-"}, false},
    {"a value is the next argument, dash or not", &ANY_DASH_TOOL, ANY_OPERANDS,
     {"--loops", "-3", "-o", "--json"}, true, NONE, nullptr, "--loops=-3 -o=--json", {}, false},
    {"help anywhere", &ANY_DASH_TOOL, ANY_OPERANDS, {"x", "--help", "y", "-h"}, true, NONE, nullptr, "",
     {"x", "y"}, true},
    {"an unknown long option", &ANY_DASH_TOOL, ANY_OPERANDS, {"a", "--json", "--fast", "b"}, false,
     LineFault::UNKNOWN_OPTION, "--fast", "--json", {"a"}, false},
    {"an unknown short option", &ANY_DASH_TOOL, ANY_OPERANDS, {"-x"}, false, LineFault::UNKNOWN_OPTION, "-x", "",
     {}, false},
    {"a value missing at the end", &ANY_DASH_TOOL, ANY_OPERANDS, {"a", "--loops"}, false,
     LineFault::MISSING_VALUE, "--loops", "", {"a"}, false},
    {"options are matched whole and by case", &ANY_DASH_TOOL, ANY_OPERANDS, {"--JSON"}, false,
     LineFault::UNKNOWN_OPTION, "--JSON", "", {}, false},
    {"a single dash starts no option of a double-dash tool", &DOUBLE_DASH_TOOL, ANY_OPERANDS,
     {"-x", "--json", "-o"}, true, NONE, nullptr, "--json", {"-x", "-o"}, false},
    {"an operand past the most", &DOUBLE_DASH_TOOL, 1, {"a", "--json", "b", "c"}, false, LineFault::EXTRA_OPERAND,
     "b", "--json", {"a"}, false},
    {"no operand where none is taken", &DOUBLE_DASH_TOOL, 0, {""}, false, LineFault::EXTRA_OPERAND, "", "", {},
     false},
    {"a bare double dash is no known option", &DOUBLE_DASH_TOOL, ANY_OPERANDS, {"--"}, false,
     LineFault::UNKNOWN_OPTION, "--", "", {}, false},
};

TEST(CommandLine, SplitsByTheToolsStyleAndStopsAtTheFirstBadArgument) {
    for (const SplitCase& c : SPLIT_CASES) {
        SCOPED_TRACE(c.what);
        const CommandSpec command = {c.tool, "test", nullptr, OPTIONS, c.mostOperands};
        // Holds the arguments alone, with no program name in front: the split starts at index 0.
        std::vector<char*> argv;
        for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
        CommandLine line;
        LineFault fault = NONE;
        const char* faulty = nullptr;
        const bool wellFormed =
            splitArguments(command, static_cast<int>(argv.size()), argv.data(), &line, &fault, &faulty);
        ASSERT_EQ(wellFormed, c.wellFormed);
        if (!wellFormed) {
            EXPECT_EQ(fault, c.fault);
            ASSERT_NE(faulty, nullptr);
            EXPECT_STREQ(faulty, c.faulty);
        }
        // Checked after a fault too, because the part split before it must still be there.
        EXPECT_EQ(optionsText(line), c.options);
        EXPECT_EQ(std::vector<std::string>(line.operands.begin(), line.operands.end()), c.operands);
        EXPECT_EQ(line.help, c.help);
    }
}

// The largest value read is UINT64_MAX; one more is refused instead of wrapping to 0. Signs and
// blanks, which strtoull would accept, are refused as well.
TEST(CommandLine, CountsAreDecimalDigitsThatFit) {
    const struct {
        const char* text;
        bool read;
        uint64_t value;
    } cases[] = {
        {"0", true, 0},
        {"007", true, 7},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1.5", false, 0},
        {"0x10", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        // A refused text must leave the caller's value alone, so it starts at a number that no row
        // holds.
        uint64_t value = 12345;
        EXPECT_EQ(parseCount(c.text, &value), c.read);
        EXPECT_EQ(value, c.read ? c.value : 12345u);
    }
}

// parseSeconds is the narrower reader: it refuses "-1", ".5" and 1000000000, which parseNumber
// takes. Both refuse trailing letters, infinities, "nan" and "1e400", which is too large for a
// double.
TEST(CommandLine, SecondsAndNumbersReadOnlyWhatTheySay) {
    const struct {
        const char* text;
        bool seconds;  // parseSeconds reads it
        bool number;   // parseNumber reads it
        double value;
    } cases[] = {
        {"2.5", true, true, 2.5},
        {"0", true, true, 0.0},
        {"999999999", true, true, 999999999.0},
        {"1000000000", false, true, 1e9},
        {"-1", false, true, -1.0},
        {".5", false, true, 0.5},
        {"1e400", false, false, 0.0},
        {"inf", false, false, 0.0},
        {"nan", false, false, 0.0},
        {"5s", false, false, 0.0},
        {"", false, false, 0.0},
        {nullptr, false, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        // No row holds -7, so finding it afterwards shows that a refused text wrote nothing. Exact
        // comparison works because the values read, such as 2.5 and 0.5, have exact binary forms.
        double seconds = -7.0;
        EXPECT_EQ(parseSeconds(c.text, &seconds), c.seconds);
        EXPECT_EQ(seconds, c.seconds ? c.value : -7.0);
        double number = -7.0;
        EXPECT_EQ(parseNumber(c.text, &number), c.number);
        EXPECT_EQ(number, c.number ? c.value : -7.0);
    }
}

}  // namespace
