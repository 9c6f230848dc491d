#pragma once
// Whether some bytes are the start of a song file, judged from their content
// alone: for type detection (a desktop player meeting a song without its
// ".plk" extension) and for anything else that must tell songs from other
// files. It follows the player's own decoding: the first start marker after
// any leading text, the base64 groups from there and the zlib stream they
// hold, whose checksum must agree (the stages of song_text.h, which the
// decoder runs too). So plain text, base64-looking text that
// holds no song (where a chance marker's deflate data can well seem to end
// after a few bytes) and every binary format are left alone.
//
// A pure function of its arguments; any thread may call it. Any bytes are
// safe, of any length (bytes may be null when length is 0): nothing is read
// outside them.
#include <cstddef>
#include <cstdint>

enum SongContent {
    SONG_CONTENT_NOT_A_SONG = 0,  // no song data, or data no player would take for one
    SONG_CONTENT_CUT_SONG,        // song data that inflates well for a while, then the bytes end
    SONG_CONTENT_WHOLE_SONG,      // whole song data, checksum and all
};

// How much of a file to look at: a song's data is at most some 1.7 KB of
// text, and leading text in front of it is rarely long.
constexpr size_t SONG_CONTENT_WINDOW = 16384;

// Judges the first `length` bytes of a file (the whole file, or its first
// SONG_CONTENT_WINDOW bytes), or of its part from the first start marker on.
SongContent checkSongContent(const uint8_t* bytes, size_t length);
