#pragma once
// Reading the plk tool's input files, with a reason the user can act on
// when that fails.
#include <string>

#include "song/song.h"
#include "song/song_codec.h"

// Reads the whole file at `path` ("-" for standard input when allowStdin).
// On failure *reason says why, e.g. "No such file or directory".
bool readInputFile(const char* path, bool allowStdin, std::string* content, std::string* reason);

// Reads and decodes the song file at `path` into a new song, as the player
// loads it; nullptr with *reason set when the file cannot be read. `report`
// (may be null) says what the decoding found.
Song* readSongFile(const char* path, std::string* reason, SongDecodeReport* report = nullptr);
