#pragma once
// The plk tool's one option parser, driven by each command's table of
// options, and the values several commands share (counts, mute lists).
#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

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
    std::vector<const char*> operands;  // everything else; "-" is an operand
    bool help;                          // --help or -h was given
};

// One command of the tool: its name, its usage text and its options
// (terminated by a spec with a null name).
struct CommandSpec {
    const char* name;
    const char* usage;
    const OptionSpec* options;
};

// Command lines are read to the end, or to an exit status.
constexpr int GO_ON = -1;

// Splits argv by the command's options. GO_ON when the command is to run;
// otherwise the exit status: 0 after printing the usage for --help, 2 after
// a message for an unknown option or a missing value.
int readCommandLine(const CommandSpec& command, int argc, char** argv, CommandLine* line);

// The one song file a command takes: GO_ON with *path set, or 2 after a
// message when there is none or more than one.
int oneSongOperand(const CommandSpec& command, const CommandLine& line, const char** path);

// A decimal whole number, digits only.
bool parseCount(const char* text, uint64_t* value);
// A decimal number of seconds, digits with an optional fraction.
bool parseSeconds(const char* text, double* seconds);
// A comma-separated list of channel names A, B, Bass, Drums (any case);
// sets mute[c] for each one named.
bool parseMuteList(const char* list, bool mute[CHANNEL_COUNT]);


// Prints "plk COMMAND: problem", a blank line and the usage to standard
// error; returns 2, the exit status of a bad command line.
int usageError(const CommandSpec& command, const std::string& problem);
