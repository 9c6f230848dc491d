#pragma once
// The host's commands. Each takes the arguments after its name, with the
// plug-in already named, and returns the exit status.
int runPlay(const char* plugin, int argc, char** argv);
int runSession(const char* plugin, int argc, char** argv);
int runConfig(const char* plugin, int argc, char** argv);
int runTitle(const char* plugin, int argc, char** argv);
int runAbout(const char* plugin, int argc, char** argv);
int runDialogInfo(const char* plugin, int argc, char** argv);

constexpr int EXIT_USAGE = 2;
