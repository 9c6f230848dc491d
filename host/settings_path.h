#pragma once
// The path of the player's shared plug-in settings file, built from the
// player's settings directory.
#include <cstddef>

constexpr size_t SETTINGS_PATH_SIZE = 260;
// At most this much of the player's directory is used, so that the whole
// path (246 characters at most) always fits.
constexpr size_t HOST_DIRECTORY_MAX = 227;

extern const char SETTINGS_SECTION[];
extern const char PLAY_ONCE_KEY[];

// Writes the player's directory, cut to HOST_DIRECTORY_MAX characters, and
// "\Plugins" into `path`; returns the length written.
size_t buildPluginsDirectory(const char* hostDirectory, char path[SETTINGS_PATH_SIZE]);

// Appends "\plugin.ini" to the directory of `length` characters in `path`.
void appendSettingsFileName(char path[SETTINGS_PATH_SIZE], size_t length);
