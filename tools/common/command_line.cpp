// The tools' command-line layer: splitting by a command's options, the
// usage error and the readers of option values.
#include "tools/common/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isOption(OptionStyle style, const char* argument) {
    if (style == OptionStyle::DOUBLE_DASH) return std::strncmp(argument, "--", 2) == 0;
    // The second character is looked at only after a '-', so an empty argument is not read past
    // its end and counts as an operand.
    return argument[0] == '-' && argument[1] != '\0';
}

const OptionSpec* findOption(const OptionSpec* options, const char* name) {
    // The null test lets a command without options pass no table at all.
    for (const OptionSpec* option = options; option != nullptr && option->name != nullptr; ++option) {
        if (std::strcmp(option->name, name) == 0) return option;
    }
    return nullptr;
}

}  // namespace

bool splitArguments(const CommandSpec& command, int argc, char** argv, CommandLine* line, LineFault* fault,
                    const char** argument) {
    *line = CommandLine{{}, {}, false};
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // Tested before the table, so help works in commands that do not list it. Splitting goes
        // on afterwards: a bad argument behind --help still fails the line.
        if (isHelpArgument(arg)) {
            line->help = true;
            continue;
        }
        if (!isOption(command.tool->optionStyle, arg)) {
            // Checked before each push, so the count cannot pass the limit: with 0 the first
            // operand is refused, and ANY_OPERANDS is too large to be reached.
            if (line->operands.size() == command.mostOperands) {
                *fault = LineFault::EXTRA_OPERAND;
                *argument = arg;
                return false;
            }
            line->operands.push_back(arg);
            continue;
        }
        const OptionSpec* option = findOption(command.options, arg);
        if (option == nullptr) {
            *fault = LineFault::UNKNOWN_OPTION;
            *argument = arg;
            return false;
        }
        if (!option->takesValue) {
            line->options.push_back(ParsedOption{arg, nullptr});
            continue;
        }
        if (i + 1 >= argc) {
            *fault = LineFault::MISSING_VALUE;
            *argument = arg;
            return false;
        }
        // Stepping i here consumes the value, so in "-o --help" the second word is the value of -o
        // and does not ask for help.
        line->options.push_back(ParsedOption{arg, argv[++i]});
    }
    return true;
}

bool splitCommandLine(const CommandSpec& command, int argc, char** argv, CommandLine* line) {
    // Each false return of splitArguments sets both variables, so these starting values do not
    // reach faultText.
    LineFault fault = LineFault::UNKNOWN_OPTION;
    const char* argument = nullptr;
    if (splitArguments(command, argc, argv, line, &fault, &argument)) return true;
    usageError(command, command.tool->faultText(fault, argument));
    return false;
}

int usageError(const CommandSpec& command, const std::string& problem) {
    std::fprintf(stderr, "%s %s: %s\n", command.tool->name, command.name, problem.c_str());
    if (command.usage != nullptr) std::fprintf(stderr, "\n%s", command.usage);
    return EXIT_USAGE;
}

bool isHelpArgument(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool parseCount(const char* text, uint64_t* value) {
    // strtoull by itself would skip leading blanks and accept a sign, even turning "-1" into a
    // huge number; demanding a digit first rules that out.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    // A number too large for the type sets errno, and text left over, as in "12x", leaves end
    // short of the final zero.
    if (errno != 0 || *end != '\0') return false;
    *value = parsed;
    return true;
}

bool parseSeconds(const char* text, double* seconds) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(parsed >= 0.0 && parsed < 1e9)) return false;
    *seconds = parsed;
    return true;
}

bool parseNumber(const char* text, double* value) {
    // Empty text needs its own test: strtod would consume nothing and leave end on the final zero,
    // which looks like a complete read.
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    // strtod also reads the words "inf" and "nan"; isfinite turns them away.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}
