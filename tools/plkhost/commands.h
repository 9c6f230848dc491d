#pragma once
// The host's commands. Each takes the arguments after its name, with the
// plug-in already named, and returns the exit status. The main thread runs
// them, one per process.
#include "tools/common/command_line.h"

int runPlay(const char* plugin, int argc, char** argv);
int runSession(const char* plugin, int argc, char** argv);
int runConfig(const char* plugin, int argc, char** argv);
int runTitle(const char* plugin, int argc, char** argv);
int runAbout(const char* plugin, int argc, char** argv);
int runDialogInfo(const char* plugin, int argc, char** argv);

// Exit statuses, as the usage text lists them, beside 0 for done; a bad
// command line gets EXIT_USAGE (2), as in every tool.
constexpr int EXIT_PLUGIN_FAILED = 3;
// The host itself could not do its part: no dialog appeared, the capture
// could not be written.
constexpr int EXIT_HOST_FAILED = 4;
