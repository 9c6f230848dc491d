#pragma once
// The steps every command shares: loading the plug-in and giving it a
// player to live in, and reporting what the player saw.
//
// The main thread calls these: startHost once, before any call into the
// plug-in, and finishHost once after the last. A DLL that cannot be loaded
// or is no plug-in gets a message and EXIT_PLUGIN_FAILED, a main window the
// system refuses EXIT_HOST_FAILED. Each report is one line: line breaks and
// backslashes inside a value are escaped (\n, \r, \\).
#include <string>

// Loads the DLL, creates the main window, fills in the player's part of the
// descriptor, starts the message-box watcher and calls Init. Returns 0, or
// the exit status after printing why it failed.
int startHost(const char* pluginPath);

// Quit, and the watcher ended.
void finishHost();

// Prints "key=value" on a line of its own.
void report(const std::string& key, const std::string& value);
void report(const std::string& key, long long value);
// The message boxes seen so far, numbered from 1.
void reportMessageBoxes();
// What the output and the services have seen so far.
void reportPlaybackStats();

// The busy bytes of all of the process's heaps.
long long heapBusyBytes();
