// Song or not: the data is found and base64-decoded as the player does it,
// then inflated here with every check zlib offers, which the player itself
// does not need.
#include "gstreamer/plk_content_check.h"

#include <zlib.h>

#include "song/base64_star.h"
#include "song/song_text.h"

namespace {

constexpr size_t NOT_FOUND = static_cast<size_t>(-1);
constexpr int ZLIB_HEADER_BYTES = 2;
constexpr int ADLER_BYTES = 4;
// A checksum cut short by a pad the decoder stops at ("=" in place of "*")
// still keeps this many of its bytes, enough to tell a song from chance.
constexpr int MIN_ADLER_BYTES_KEPT = 2;
// Inflated bytes that a song cut short must still give. Deflate data that
// only looks like it (a chance marker in base64 text) fails zlib's checks
// long before this, and rarely gives UTF-8 of the player's form.
constexpr size_t CUT_SONG_MIN_INFLATED = 64;

// The player's start marker: "e", "N", then a character of "o" or above
// taken as a signed byte.
size_t findMarker(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i + 2 < length; ++i) {
        if (bytes[i] == 'e' && bytes[i + 1] == 'N' && static_cast<signed char>(bytes[i + 2]) >= 0x6F) return i;
    }
    return NOT_FOUND;
}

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

struct Inflated {
    int result;         // zlib's, Z_STREAM_END when the deflate data ended
    size_t outLength;
    size_t inUsed;      // compressed bytes the deflate data took, header included
};

Inflated inflateRaw(const uint8_t* compressed, int length, uint8_t* out, size_t outSize) {
    Inflated inflated{Z_DATA_ERROR, 0, 0};
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return inflated;
    stream.next_in = const_cast<Bytef*>(compressed + ZLIB_HEADER_BYTES);
    stream.avail_in = static_cast<uInt>(length - ZLIB_HEADER_BYTES);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(outSize);
    inflated.result = inflate(&stream, Z_FINISH);
    inflated.outLength = outSize - stream.avail_out;
    inflated.inUsed = static_cast<size_t>(length) - stream.avail_in;
    inflateEnd(&stream);
    return inflated;
}

// Whether the checksum bytes after the deflate data (all four, or the first
// MIN_ADLER_BYTES_KEPT or more when the data ends sooner) are those of the
// inflated bytes.
bool checksumAgrees(const uint8_t* compressed, int length, const Inflated& inflated, const uint8_t* out) {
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

PlkContent plkContentCheck(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr) return PLK_CONTENT_NOT_A_SONG;
    const size_t start = findMarker(bytes, length);
    if (start == NOT_FOUND) return PLK_CONTENT_NOT_A_SONG;

    uint8_t compressed[COMPRESSED_BUFFER_SIZE];
    int written = 0;
    decodeBase64Star(compressed, reinterpret_cast<const char*>(bytes + start), length - start,
                     COMPRESSED_BUFFER_SIZE, &written);
    // The header the marker stands for: deflate, 32 KiB window, no
    // dictionary, level 7 to 9 ("o" to "r"; the rest of the marker's range
    // gives headers zlib refuses).
    if (written <= ZLIB_HEADER_BYTES || compressed[0] != 0x78 || compressed[1] != 0xDA) return PLK_CONTENT_NOT_A_SONG;

    uint8_t out[INFLATED_BUFFER_SIZE];
    const Inflated inflated = inflateRaw(compressed, written, out, sizeof out);
    if (!isPlayerUtf8(out, inflated.outLength)) return PLK_CONTENT_NOT_A_SONG;
    if (inflated.result == Z_STREAM_END) {
        return checksumAgrees(compressed, written, inflated, out) ? PLK_CONTENT_SONG : PLK_CONTENT_NOT_A_SONG;
    }
    // Z_BUF_ERROR with all input used: the bytes ended inside good data.
    const bool inputEnded = inflated.result == Z_BUF_ERROR && inflated.inUsed == static_cast<size_t>(written);
    return inputEnded && inflated.outLength >= CUT_SONG_MIN_INFLATED ? PLK_CONTENT_CUT_SONG : PLK_CONTENT_NOT_A_SONG;
}
