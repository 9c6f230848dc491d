// Song text decoding: find the marker, base64, inflate, fold.
#include "song/song_text.h"

#include <zlib.h>

#include <cstring>

#include "song/base64_star.h"

namespace {

constexpr size_t NOT_FOUND = static_cast<size_t>(-1);

// "e", "N" and a character of "o" or above, taken as a signed byte: the
// base64 form of the zlib header 0x78 0xDA (32 KiB window, levels 7 to 9).
bool isStartMarker(const char* at) {
    return at[0] == 'e' && at[1] == 'N' && static_cast<signed char>(at[2]) >= 0x6F;
}

size_t findDataStart(const char* text, size_t textLength) {
    for (size_t i = 0; i + 2 < textLength; ++i) {
        if (isStartMarker(text + i)) return i;
    }
    return NOT_FOUND;
}

// Decodes the base64 data into `compressed` and returns the number of bytes
// written, whether or not the decoder reached a proper end.
int decodeData(const char* data, size_t dataLength, uint8_t* compressed) {
    int limit = dataLength < static_cast<size_t>(COMPRESSED_BUFFER_SIZE)
                    ? static_cast<int>(dataLength)
                    : COMPRESSED_BUFFER_SIZE;
    int written = 0;
    decodeBase64Star(compressed, data, dataLength, limit, &written);
    return written;
}

// Inflates and returns the number of bytes zlib produced. A failing
// uncompress (broken or cut-short data, or a full buffer) still reports how
// far it got, and those bytes are kept. *whole tells whether it succeeded.
size_t inflateData(const uint8_t* compressed, int compressedLength, uint8_t* inflated, bool* whole) {
    uLongf inflatedLength = INFLATED_BUFFER_SIZE;
    uLong sourceLength = static_cast<uLong>(compressedLength);
    *whole = uncompress2(inflated, &inflatedLength, compressed, &sourceLength) == Z_OK;
    return inflatedLength;
}

// Whether the deflate data after the 2-byte zlib header ends within the
// compressed bytes and fewer than the checksum's 4 bytes follow it: the data
// is whole and only its checksum is cut short. (With the whole checksum
// there, uncompress has judged it.) A raw inflate into a buffer of the
// player's size; only for the report, the song is what uncompress gave.
bool deflateDataEnds(const uint8_t* compressed, int compressedLength) {
    constexpr uInt CHECKSUM_BYTES = 4;
    constexpr int ZLIB_HEADER_BYTES = 2;
    if (compressedLength <= ZLIB_HEADER_BYTES) return false;
    uint8_t scratch[INFLATED_BUFFER_SIZE];
    z_stream stream = {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(compressed + ZLIB_HEADER_BYTES);
    stream.avail_in = static_cast<uInt>(compressedLength - ZLIB_HEADER_BYTES);
    stream.next_out = scratch;
    stream.avail_out = sizeof scratch;
    const int result = inflate(&stream, Z_FINISH);
    const uInt after = stream.avail_in;
    inflateEnd(&stream);
    return result == Z_STREAM_END && after < CHECKSUM_BYTES;
}

// Undoes the two-byte UTF-8 form of the code points 0x80 to 0xFF. A lead
// byte with no byte after it combines with 0.
int foldUtf8(const uint8_t* inflated, size_t inflatedLength, uint8_t* stream) {
    size_t in = 0;
    int out = 0;
    while (in < inflatedLength && out < SONG_STREAM_SIZE) {
        unsigned lead = inflated[in++];
        if (lead < 0x80) {
            stream[out++] = static_cast<uint8_t>(lead);
            continue;
        }
        unsigned next = in < inflatedLength ? inflated[in++] : 0u;
        stream[out++] = static_cast<uint8_t>(((lead << 6) | (next & 0x3Fu)) & 0xFFu);
    }
    return out;
}

}  // namespace

int decodeSongText(const char* text, size_t textLength, uint8_t* stream, SongTextReport* report) {
    std::memset(stream, 0, SONG_STREAM_SIZE);
    if (report != nullptr) *report = SongTextReport{false, false};
    size_t start = findDataStart(text, textLength);
    if (start == NOT_FOUND) return 0;

    uint8_t compressed[COMPRESSED_BUFFER_SIZE] = {};
    uint8_t inflated[INFLATED_BUFFER_SIZE] = {};
    int compressedLength = decodeData(text + start, textLength - start, compressed);
    bool whole = false;
    size_t inflatedLength = inflateData(compressed, compressedLength, inflated, &whole);
    if (report != nullptr) {
        report->markerFound = true;
        report->inflatedWhole = whole || deflateDataEnds(compressed, compressedLength);
    }
    return foldUtf8(inflated, inflatedLength, stream);
}
