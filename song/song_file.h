#pragma once
// Loading a song file, as the plug-in's Play does.
#include "song/song.h"

// Reads the file at `path` and decodes it (decodeSong) into a new song for
// *loaded. 0 on success; 1 (after showing "couldn't load file") when the
// file cannot be opened or memory runs out, leaving *loaded as it was.
// Whatever an openable file holds, a song is made: bytes that hold no song
// data give a song whose steps are all empty, which plays silence.
int loadSongFile(const char* path, Song** loaded);
