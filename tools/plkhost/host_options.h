#pragma once
// plkhost's side of the tools' command-line layer
// (tools/common/command_line.h): plkhost as a tool (only "--name" is an
// option, so a path such as "-x" is an operand; a problem names the
// argument as given, and --help, not the error, shows the usage) and the
// options every command takes, which set host.options.
//
// Called on the main thread before the plug-in is loaded. Bad input gets
// one line "plkhost COMMAND: problem" on standard error and EXIT_USAGE.
#include "tools/common/command_line.h"

extern const ToolSpec PLKHOST_TOOL;

// Splits the arguments after the name of `command` (command.tool is
// &PLKHOST_TOOL). The options every command takes are applied to
// host.options; the command's own, in the order given, and up to
// command.mostOperands operands are kept in *line. For an unknown option, a
// missing value, a bad one or an operand too many, prints the problem (as
// usageError) and returns false.
bool readHostCommandLine(const CommandSpec& command, int argc, char** argv, CommandLine* line);
