#pragma once
// plk's side of the tools' command-line layer (tools/common/command_line.h):
// plk as a tool (its name, options such as "-o" and "--loops", problems
// quoting the argument shown safely), the --help every command takes, the
// one song file most commands take and the channel list --mute takes.
// Called on the main thread before a command starts; bad input gets a
// message and exit status EXIT_USAGE.
#include "song/song.h"
#include "tools/common/command_line.h"

extern const ToolSpec PLK_TOOL;

// Splits argv by the command's options (command.tool is &PLK_TOOL). GO_ON
// when the command is to run; otherwise the exit status: 0 after printing
// the usage to standard output for --help (EXIT_FAILED when it cannot be
// written), EXIT_USAGE after a message for an unknown option or a missing
// value.
int readCommandLine(const CommandSpec& command, int argc, char** argv, CommandLine* line);

// The one song file a command takes: GO_ON with *path set, or EXIT_USAGE
// after a message when there is none or more than one.
int oneSongOperand(const CommandSpec& command, const CommandLine& line, const char** path);

// A comma-separated list of channel names A, B, Bass, Drums (any case);
// sets mute[c] for each one named. False for an empty name or an unknown one.
bool parseMuteList(const char* list, bool mute[CHANNEL_COUNT]);
