#pragma once
// The one door from a song file's bytes to a Song: the text decoding
// (base64url with "*" as pad, zlib, the two-byte UTF-8 fold) and the stream
// parse, as the player loads a file.
//
// Any thread may call it; it keeps no state. Bad input is never an error
// here: whatever the bytes hold, every stage stays inside its fixed buffer
// and a song comes back, built from the stream bytes that decoded (every
// byte past them reads as 0), exactly as the player plays such a file. The
// report says what the decoding found, for hosts that would rather refuse a
// file that holds no song or broken data than play its silence.
#include <cstddef>
#include <cstdint>

#include "song/song.h"

enum SongDataState {
    SONG_DATA_INTACT = 0,   // the compressed data is whole: every song byte decoded
    SONG_DATA_NOT_FOUND,    // no start marker: the bytes hold no song (an empty file, say)
    SONG_DATA_DAMAGED,      // the compressed data is cut short or corrupt
};

struct SongDecodeReport {
    SongDataState state;
    int streamBytes;  // stream bytes that decoded, 0..1280
};

// A new song from `size` bytes of file content (bytes may be null when size
// is 0), or nullptr when memory runs out. `report` may be null.
Song* decodeSong(const uint8_t* bytes, size_t size, SongDecodeReport* report = nullptr);

// A sentence for a host's error message, e.g. "no song data found".
const char* songDataStateText(SongDataState state);
