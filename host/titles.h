#pragma once
// What the playlist shows for a song file: its title (the shared rule of
// song/song_title.h), and no length; and the path given to the last Play,
// which GetFileInfo shows when it is given no path. Portable text handling:
// the player calls GetFileInfo on its window thread, as it calls Play.
// Whatever the names hold, a title never runs past the buffer it is given.
#include <cstddef>

// The length GetFileInfo and GetLength give: a song has none the player
// can show (it may loop for ever).
constexpr int UNKNOWN_LENGTH = -1000;
constexpr size_t LAST_FILE_NAME_SIZE = 260;

// GetFileInfo: the title of `file` (of the last played file when `file` is
// null or empty) into `title` of `capacity` bytes, and UNKNOWN_LENGTH into
// *length; either pointer may be null.
void describeFile(const char* file, char* title, size_t capacity, int* length);

// Keeps `path`, cut to LAST_FILE_NAME_SIZE - 1 characters.
void rememberFileName(const char* path);

// The path kept by the last rememberFileName ("" before the first).
const char* lastFileName();
