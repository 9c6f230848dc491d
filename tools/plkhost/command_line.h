#pragma once
// plkhost's one option parser: the options every command takes, which set
// host.options, and each command's own, given by the command as a table.
// Called on the main thread before the plug-in is loaded.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct CommandOption {
    const char* name;  // "--wav"
    bool takesValue;
};

struct CommandLine {
    // The command's own options in the order given, with their values
    // ("" for a flag).
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;  // everything not starting with "--"
};

// Splits the arguments after the name of `command`. The common options are
// applied to host.options at once; the command's own (`own`, closed by an
// entry with a null name; null for none) and up to `mostOperands` operands
// are kept. For an unknown option, a missing value, a bad one or an operand
// too many, prints the problem (as usageError) and returns false.
bool parseCommandLine(const char* command, int argc, char** argv, const CommandOption* own, size_t mostOperands,
                      CommandLine* line);

// For a command that takes any number of operands.
constexpr size_t ANY_OPERANDS = static_cast<size_t>(-1);

// Prints "plkhost COMMAND: problem" to standard error; returns EXIT_USAGE.
int usageError(const char* command, const std::string& problem);

// A finite decimal number, the whole text.
bool parseNumber(const std::string& text, double* value);
