// The plk tool's option parser and shared option values.
#include "tools/plk/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Names must match in full, so neither a shortened option nor "--name=value" is found. The search
// relies on the null name that ends the table.
const OptionSpec* findSpec(const OptionSpec* specs, const char* name) {
    for (const OptionSpec* spec = specs; spec->name != nullptr; ++spec) {
        if (std::strcmp(spec->name, name) == 0) return spec;
    }
    return nullptr;
}

// arg[1] is read only after a '-', so an empty argument is not read past its end; it counts as an
// operand.
bool isOption(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

// a points into a longer list and has no terminator at aLength, so the lengths are compared first
// and the loop stays inside both strings. Only ASCII letters are folded, whatever the locale.
bool sameName(const char* a, size_t aLength, const char* b) {
    if (std::strlen(b) != aLength) return false;
    for (size_t i = 0; i < aLength; ++i) {
        char c = a[i];
        char d = b[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
        if (c != d) return false;
    }
    return true;
}

// False with *problem set for an unknown option or a missing value.
bool parseCommandLine(int argc, char** argv, const OptionSpec* specs, CommandLine* line, std::string* problem) {
    *line = CommandLine{{}, {}, false};
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // Help does not end the parse: an unknown option further on still makes the command line
        // fail, and the usage error then takes the place of the help.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line->help = true;
            continue;
        }
        if (!isOption(arg)) {
            line->operands.push_back(arg);
            continue;
        }
        const OptionSpec* spec = findSpec(specs, arg);
        if (spec == nullptr) {
            *problem = std::string("unknown option '") + arg + "'";
            return false;
        }
        if (!spec->takesValue) {
            line->options.push_back(ParsedOption{arg, nullptr});
            continue;
        }
        if (i + 1 >= argc) {
            *problem = std::string(arg) + " needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like, so in "-o --help" the
        // second word is a value and not a request for help. Values and operands point into argv,
        // which must outlive the CommandLine.
        line->options.push_back(ParsedOption{arg, argv[++i]});
    }
    return true;
}

}  // namespace

int readCommandLine(const CommandSpec& command, int argc, char** argv, CommandLine* line) {
    std::string problem;
    if (!parseCommandLine(argc, argv, command.options, line, &problem)) return usageError(command, problem);
    if (!line->help) return GO_ON;
    std::fputs(command.usage, stdout);
    return 0;
}

int oneSongOperand(const CommandSpec& command, const CommandLine& line, const char** path) {
    if (line.operands.empty()) return usageError(command, "no song file given");
    if (line.operands.size() > 1) return usageError(command, "more than one song file given");
    *path = line.operands[0];
    return GO_ON;
}

bool parseCount(const char* text, uint64_t* value) {
    // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge number, so
    // the first character must be a digit.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    // The end check refuses trailing text such as "12x" and, like the overflow check, leaves
    // *value untouched.
    if (errno != 0 || *end != '\0') return false;
    *value = parsed;
    return true;
}

bool parseSeconds(const char* text, double* seconds) {
    // The digit test keeps out signs, spaces and the words "inf" and "nan", which strtod accepts;
    // ".5" has to be written "0.5".
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(parsed >= 0.0 && parsed < 1e9)) return false;
    *seconds = parsed;
    return true;
}

// Only ever sets entries to true, so the caller must clear the array first. Names ahead of an
// unknown one stay set when the result is false: "A,x" mutes A and then fails.
bool parseMuteList(const char* list, bool mute[CHANNEL_COUNT]) {
    const char* at = list;
    for (;;) {
        const char* comma = std::strchr(at, ',');
        // The piece runs to the comma or to the end of the list. An empty piece, as in "A,,B" or
        // after a final comma, matches no channel and makes the list fail.
        const size_t length = comma ? static_cast<size_t>(comma - at) : std::strlen(at);
        bool known = false;
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            if (sameName(at, length, CHANNEL_NAMES[c])) {
                mute[c] = true;
                known = true;
            }
        }
        if (!known) return false;
        if (comma == nullptr) return true;
        at = comma + 1;
    }
}

int usageError(const CommandSpec& command, const std::string& problem) {
    std::fprintf(stderr, "plk %s: %s\n\n%s", command.name, problem.c_str(), command.usage);
    return 2;
}
