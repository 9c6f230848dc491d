#pragma once
// Reading the plk tool's input files, with a reason the user can act on
// when that fails. No input is larger than SONG_FILE_SIZE_LIMIT
// (song/song_limits.h): a larger file is refused before any of it is read,
// and standard input as soon as more arrives, so that no input makes plk
// hold more than that.
#include <string>

#include "engine/player.h"
#include "song/song.h"
#include "song/song_codec.h"

// Reads the whole file at `path` ("-" for standard input when allowStdin).
// On failure *reason says why, e.g. "No such file or directory".
bool readInputFile(const char* path, bool allowStdin, std::string* content, std::string* reason);

// Reads and decodes the song file at `path` into a new song, as the player
// loads it; nullptr with *reason set when the file cannot be read. `report`
// (may be null) says what the decoding found.
Song* readSongFile(const char* path, std::string* reason, SongDecodeReport* report = nullptr);

// Reads the song file at `path` and makes a player of it under the
// command's `acceptance` rule (makePlayer, engine/player.h); nullptr with
// *reason set when the file cannot be read, the rule refuses what it holds
// ("no song data found") or memory runs out. `report` (may be null) says
// what the decoding found.
Player* readSongPlayer(const char* path, SongAcceptance acceptance, std::string* reason,
                       SongDecodeReport* report = nullptr);
