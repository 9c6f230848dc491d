#pragma once
// The command-line layer of the tools (plk, plkhost): the table of a
// command's options, the record its arguments are split into, the one usage
// error, the table a tool finds its commands in, and the readers of the
// values options take. Each tool describes itself once in a ToolSpec: its
// name, how its options look and how it words a bad argument; everything
// else is the same for both.
//
// Called on the main thread before a command starts; nothing here keeps
// state. A CommandLine points into argv, which outlives it (main's
// arguments). Bad input, whatever its bytes (an unknown option, a missing
// value, an operand too many), gets one line on standard error naming it
// and the exit status EXIT_USAGE; nothing is thrown but std::bad_alloc.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The exit status of a bad command line, in every tool.
constexpr int EXIT_USAGE = 2;

// Command lines are read to the end, or to an exit status.
constexpr int GO_ON = -1;

// An option a command takes. Tables of them end with a null name.
struct OptionSpec {
    const char* name;  // "--loops", "-o"
    bool takesValue;
};

struct ParsedOption {
    std::string name;
    const char* value;  // null for a flag
};

struct CommandLine {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<const char*> operands;  // everything else, in order
    bool help;                          // --help or -h was given
};

enum class OptionStyle {
    ANY_DASH,     // "-o" and "--loops" are options; "-" alone is an operand
    DOUBLE_DASH,  // only "--name" is an option; "-x" is an operand
};

// What is wrong with one argument.
enum class LineFault {
    UNKNOWN_OPTION,  // an option no table has
    MISSING_VALUE,   // an option that takes a value came last
    EXTRA_OPERAND,   // an operand past the command's most
};

// A tool, as its command lines and their problems show it.
struct ToolSpec {
    const char* name;  // "plk"
    OptionStyle optionStyle;
    // The words for `fault` in `argument`, such as "unknown option '--x'".
    std::string (*faultText)(LineFault fault, const char* argument);
};

// For a command that takes any number of operands.
constexpr size_t ANY_OPERANDS = static_cast<size_t>(-1);

// One command of a tool.
struct CommandSpec {
    const ToolSpec* tool;
    const char* name;           // "render"
    const char* usage;          // shown after a usage error; null when the tool's --help covers it
    const OptionSpec* options;  // null for none
    size_t mostOperands = ANY_OPERANDS;
};

// Splits argv (the arguments after the command's name) by the command's
// options. True when it is well formed; else false after usageError for
// the first bad argument. "--help" and "-h" anywhere set line->help; an
// option's value is the next argument whatever it holds.
bool splitCommandLine(const CommandSpec& command, int argc, char** argv, CommandLine* line);

// The same without the message, for a tool that checks values as it goes:
// false at the first bad argument with *fault and *argument set, and *line
// holding what came before it.
bool splitArguments(const CommandSpec& command, int argc, char** argv, CommandLine* line, LineFault* fault,
                    const char** argument);

// Prints "TOOL COMMAND: problem" to standard error, then a blank line and
// the command's usage when it has one; returns EXIT_USAGE.
int usageError(const CommandSpec& command, const std::string& problem);

// "--help" or "-h": the arguments that ask any tool or command for its usage.
bool isHelpArgument(const char* argument);

// One row of the table a tool finds its commands in: the command's name
// and the function that runs it, whose arguments are the tool's own.
template <typename Run>
struct ToolCommand {
    const char* name;
    Run run;
};

// The row named `name`, or null when the tool has no such command.
template <typename Run, size_t N>
const ToolCommand<Run>* findCommand(const ToolCommand<Run> (&commands)[N], const std::string& name) {
    for (const ToolCommand<Run>& command : commands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// ---- the values options take --------------------------------------------
// Each reads the whole text and returns false, leaving *value alone, for
// anything else (null included).

// A decimal whole number, digits only.
bool parseCount(const char* text, uint64_t* value);
// A decimal number of seconds below 10^9, digits with an optional fraction.
bool parseSeconds(const char* text, double* seconds);
// A finite number as strtod reads it, sign and exponent allowed.
bool parseNumber(const char* text, double* value);
