#pragma once
// Song text decoding: base64url with "*" as pad, then zlib, then the
// two-byte UTF-8 fold, giving the song byte stream.
#include <cstddef>
#include <cstdint>

constexpr int COMPRESSED_BUFFER_SIZE = 1280;
constexpr int INFLATED_BUFFER_SIZE = 1920;
constexpr int SONG_STREAM_SIZE = 1280;

// What the decoding found, beside the stream itself.
struct SongTextReport {
    bool markerFound;  // the text holds the start marker
    // The compressed data inflated whole and its checksum matched, or the
    // checksum alone is cut short (as in files padded with "=", which lose
    // no song byte).
    bool inflatedWhole;
};

// Decodes the song data found in `text` into `stream` (SONG_STREAM_SIZE
// bytes) and returns the number of stream bytes written; the rest of the
// buffer is 0. A text without the start marker gives 0 bytes.
//
// Any text is safe: every stage is bounded by its buffer whatever the text
// holds (the base64 decoder stops at the compressed buffer's end, zlib reads
// only the bytes the decoder wrote, and the fold runs over the bytes zlib
// actually produced and stops at the stream buffer's end). `report` may be
// null.
int decodeSongText(const char* text, size_t textLength, uint8_t* stream, SongTextReport* report = nullptr);
