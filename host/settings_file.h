#pragma once
// The player's shared plug-in settings file as this plug-in uses it: where
// it lies (the "Plugins" folder of the directory the player names), the
// section and key of the play-once choice, and how a stored value reads.
// Portable text handling with no state: any thread, any build. Whatever the
// player's directory or the stored value hold, nothing is written beyond
// the buffers these functions are given.
#include <cstddef>
#include <cstdint>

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

// The number at the start of a settings value: converts the leading sign
// and decimal digits of `text`; conversion stops at the first other
// character and no digits give 0. Values beyond the 32-bit range stay at
// its nearest end.
int32_t parseLeadingDecimal(const char* text);
