#pragma once
// Song text decoding: base64url with "*" as pad, then zlib, then the
// two-byte UTF-8 fold, giving the song byte stream. Its stages are here
// too, for the content check (song_content_check.h), which judges a file by
// the same marker, base64 and deflate data.
//
// Pure functions; any thread may call them. Any text is safe: every stage
// is bounded by its buffer.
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

// Where the first start marker is in `text` (of `textLength`), or
// SONG_MARKER_NOT_FOUND.
constexpr size_t SONG_MARKER_NOT_FOUND = static_cast<size_t>(-1);
size_t findSongMarker(const char* text, size_t textLength);

// Whether `text` (of `length`) begins with the start marker: "e", "N" and a
// character of "o" or above, taken as a signed byte, the base64 form of the
// zlib header 0x78 0xDA (32 KiB window, levels 7 to 9).
bool startsWithSongMarker(const char* text, size_t length);

// Decodes the base64 data from the marker on (`data`, of `dataLength`)
// into `compressed` (COMPRESSED_BUFFER_SIZE bytes) and returns the number
// of bytes written, whether or not the decoder reached a proper end.
int decodeSongData(const char* data, size_t dataLength, uint8_t* compressed);

// The deflate data after the 2-byte zlib header, inflated raw.
struct RawInflate {
    bool dataEnded;    // the deflate data ended within the compressed bytes
    bool inputEnded;   // every compressed byte was taken inside good data that wants more
    size_t outLength;  // bytes inflated into `out`
    size_t inUsed;     // compressed bytes the deflate data took, header included
};

// Inflates the deflate data of `compressed` (`length` bytes, header
// included) into `out` of `outSize` bytes. A length of the header or less
// inflates nothing.
RawInflate inflateSongData(const uint8_t* compressed, int length, uint8_t* out, size_t outSize);
