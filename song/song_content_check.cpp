// Song or not: the data is found and base64-decoded as the player does it
// (song_text.h), then inflated with every check zlib offers, which the
// player itself does not need.
#include "song/song_content_check.h"

#include <zlib.h>

#include "song/song_text.h"

namespace {

constexpr int ZLIB_HEADER_BYTES = 2;
constexpr int ADLER_BYTES = 4;
// A checksum cut short by a pad the decoder stops at ("=" in place of "*")
// still keeps this many of its bytes, enough to tell a song from chance.
constexpr int MIN_ADLER_BYTES_KEPT = 2;
// Inflated bytes that a song cut short must still give. Deflate data that
// only looks like it (a chance marker in base64 text) fails zlib's checks
// long before this, and rarely gives UTF-8 of the player's form.
constexpr size_t CUT_SONG_MIN_INFLATED = 64;

// The song stream in the UTF-8 the packer writes: bytes below 0x80, or a
// lead 0xC2/0xC3 with one continuation byte. A lead cut off by the end of
// the bytes counts as well formed.
bool isPlayerUtf8(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] < 0x80) continue;
        if (bytes[i] != 0xC2 && bytes[i] != 0xC3) return false;
        if (i + 1 < length && (bytes[i + 1] & 0xC0) != 0x80) return false;
        ++i;
    }
    return true;
}

// Whether the checksum bytes after the deflate data (all four, or the first
// MIN_ADLER_BYTES_KEPT or more when the data ends sooner) are those of the
// inflated bytes.
bool checksumAgrees(const uint8_t* compressed, int length, const RawInflate& inflated, const uint8_t* out) {
    const size_t kept = static_cast<size_t>(length) - inflated.inUsed;
    if (kept < MIN_ADLER_BYTES_KEPT) return false;
    const uLong adler = adler32(adler32(0, nullptr, 0), out, static_cast<uInt>(inflated.outLength));
    for (size_t i = 0; i < kept && i < ADLER_BYTES; ++i) {
        const uint8_t expected = static_cast<uint8_t>(adler >> (8 * (ADLER_BYTES - 1 - i)));
        if (compressed[inflated.inUsed + i] != expected) return false;
    }
    return true;
}

}  // namespace

SongContent checkSongContent(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr) return SONG_CONTENT_NOT_A_SONG;
    const char* text = reinterpret_cast<const char*>(bytes);
    const size_t start = findSongMarker(text, length);
    if (start == SONG_MARKER_NOT_FOUND) return SONG_CONTENT_NOT_A_SONG;

    uint8_t compressed[COMPRESSED_BUFFER_SIZE];
    const int written = decodeSongData(text + start, length - start, compressed);
    // The header the marker stands for: deflate, 32 KiB window, no
    // dictionary, level 7 to 9 ("o" to "r"; the rest of the marker's range
    // gives headers zlib refuses).
    if (written <= ZLIB_HEADER_BYTES || compressed[0] != 0x78 || compressed[1] != 0xDA) return SONG_CONTENT_NOT_A_SONG;

    uint8_t out[INFLATED_BUFFER_SIZE];
    const RawInflate inflated = inflateSongData(compressed, written, out, sizeof out);
    if (!isPlayerUtf8(out, inflated.outLength)) return SONG_CONTENT_NOT_A_SONG;
    if (inflated.dataEnded) {
        return checksumAgrees(compressed, written, inflated, out) ? SONG_CONTENT_WHOLE_SONG : SONG_CONTENT_NOT_A_SONG;
    }
    return inflated.inputEnded && inflated.outLength >= CUT_SONG_MIN_INFLATED ? SONG_CONTENT_CUT_SONG
                                                                               : SONG_CONTENT_NOT_A_SONG;
}
