#pragma once
// Loading a song file into the current song.
#include "song/song.h"

// The song that is playing; owned by the decode thread while it runs.
extern Song* currentSong;

// Reads, decodes and parses the file at `path` and makes the result the
// current song. 0 on success; 1 (after showing "couldn't load file") when
// the file cannot be opened or memory runs out.
int loadSongFile(const char* path);
