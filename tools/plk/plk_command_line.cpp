// plk's words and common options on the tools' command-line layer.
#include "tools/plk/plk_command_line.h"

#include <cstring>
#include <string>

#include "tools/common/shown_text.h"
#include "tools/plk/commands.h"
#include "tools/plk/output_file.h"

namespace {

// An unknown argument may be of any length and hold any bytes: the message
// quotes enough of it to find it, made safe to show.
std::string plkFaultText(LineFault fault, const char* argument) {
    switch (fault) {
        case LineFault::UNKNOWN_OPTION:
            return "unknown option '" + shownExcerpt(argument, EXCERPT_CHARACTERS) + "'";
        case LineFault::MISSING_VALUE:
            return std::string(argument) + " needs a value";
        case LineFault::EXTRA_OPERAND:
            break;
    }
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point here when LineFault grows. Extra operands end up on this line.
    return "too many arguments";
}

// The name at a is a slice of a longer list and has no terminator of its own, so the lengths must
// match before the loop may index both. Only ASCII letters are folded, whatever the locale.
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

}  // namespace

const ToolSpec PLK_TOOL = {"plk", OptionStyle::ANY_DASH, plkFaultText};

// Help yields the status of writing the usage, 0 included, so callers must compare with GO_ON and
// not treat 0 as permission to run.
int readCommandLine(const CommandSpec& command, int argc, char** argv, CommandLine* line) {
    if (!splitCommandLine(command, argc, argv, line)) return EXIT_USAGE;
    if (!line->help) return GO_ON;
    return writeWholeOutput(command.name, "-", command.usage, false);
}

int oneSongOperand(const CommandSpec& command, const CommandLine& line, const char** path) {
    if (line.operands.empty()) return usageError(command, "no song file given");
    if (line.operands.size() > 1) return usageError(command, "more than one song file given");
    *path = line.operands[0];
    return GO_ON;
}

// Entries are only ever set, so the caller clears the array first, and names accepted before a bad
// one stay set when this returns false. For "a,DRUMS" the first pass compares 1 character, the
// second 5. "A," fails: the comma leaves a last name of length 0, which matches no channel.
bool parseMuteList(const char* list, bool mute[CHANNEL_COUNT]) {
    const char* at = list;
    for (;;) {
        const char* comma = std::strchr(at, ',');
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
