#pragma once
// The commands of the plk tool. Each takes the arguments after its own
// name and returns the process exit status; each runs on the main thread
// (plk play starts its own for the sound).
#include "tools/common/command_line.h"

int runDump(int argc, char** argv);
int runInfo(int argc, char** argv);
int runPack(int argc, char** argv);
int runPlay(int argc, char** argv);
int runRender(int argc, char** argv);

// Exit statuses, as the usages list them, beside 0 for done; a bad command
// line gets EXIT_USAGE (2), as in every tool.
// A song or text that cannot be read, an output that cannot be written, no
// sound device.
constexpr int EXIT_FAILED = 1;
// Stopped by a signal: this plus the signal's number (130 for Ctrl-C).
constexpr int EXIT_SIGNALLED = 128;
