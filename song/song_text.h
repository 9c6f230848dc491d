#pragma once
// Song text decoding: base64url with "*" as pad, then zlib, then the
// two-byte UTF-8 fold, giving the song byte stream.
#include <cstddef>
#include <cstdint>

constexpr int COMPRESSED_BUFFER_SIZE = 1280;
constexpr int INFLATED_BUFFER_SIZE = 1920;
constexpr int SONG_STREAM_SIZE = 1280;

// Decodes the song data found in `text` into `stream` (SONG_STREAM_SIZE
// bytes) and returns the number of stream bytes written; the rest of the
// buffer is 0. A text without the start marker gives 0 bytes.
int decodeSongText(const char* text, size_t textLength, uint8_t* stream);
