// Song text decoding: find the marker, base64, inflate, fold.
#include "song/song_text.h"

#include <zlib.h>

#include <cstring>

#include "song/base64_star.h"

namespace {

// Inflates and returns the number of bytes zlib produced. A failing
// uncompress (broken or cut-short data, or a full buffer) still reports how
// far it got, and those bytes are kept. *whole tells whether it succeeded.
size_t inflateData(const uint8_t* compressed, int compressedLength, uint8_t* inflated, bool* whole) {
    uLongf inflatedLength = INFLATED_BUFFER_SIZE;
    uLong sourceLength = static_cast<uLong>(compressedLength);
    *whole = uncompress2(inflated, &inflatedLength, compressed, &sourceLength) == Z_OK;
    return inflatedLength;
}

// Whether the deflate data ends within the compressed bytes and fewer than
// the checksum's 4 bytes follow it: the data is whole and only its checksum
// is cut short. (With the whole checksum there, uncompress has judged it.)
// A raw inflate into a buffer of the player's size; only for the report,
// the song is what uncompress gave.
bool deflateDataEnds(const uint8_t* compressed, int compressedLength) {
    constexpr size_t CHECKSUM_BYTES = 4;
    uint8_t scratch[INFLATED_BUFFER_SIZE];
    const RawInflate inflated = inflateSongData(compressed, compressedLength, scratch, sizeof scratch);
    return inflated.dataEnded && static_cast<size_t>(compressedLength) - inflated.inUsed < CHECKSUM_BYTES;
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

bool startsWithSongMarker(const char* text, size_t length) {
    return length >= 3 && text[0] == 'e' && text[1] == 'N' && static_cast<signed char>(text[2]) >= 0x6F;
}

size_t findSongMarker(const char* text, size_t textLength) {
    for (size_t i = 0; i + 2 < textLength; ++i) {
        if (startsWithSongMarker(text + i, textLength - i)) return i;
    }
    return SONG_MARKER_NOT_FOUND;
}

int decodeSongData(const char* data, size_t dataLength, uint8_t* compressed) {
    int limit = dataLength < static_cast<size_t>(COMPRESSED_BUFFER_SIZE)
                    ? static_cast<int>(dataLength)
                    : COMPRESSED_BUFFER_SIZE;
    int written = 0;
    decodeBase64Star(compressed, data, dataLength, limit, &written);
    return written;
}

RawInflate inflateSongData(const uint8_t* compressed, int length, uint8_t* out, size_t outSize) {
    constexpr int ZLIB_HEADER_BYTES = 2;
    RawInflate inflated{false, false, 0, 0};
    if (length <= ZLIB_HEADER_BYTES) return inflated;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return inflated;
    stream.next_in = const_cast<Bytef*>(compressed + ZLIB_HEADER_BYTES);
    stream.avail_in = static_cast<uInt>(length - ZLIB_HEADER_BYTES);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(outSize);
    const int result = inflate(&stream, Z_FINISH);
    inflated.dataEnded = result == Z_STREAM_END;
    // Z_BUF_ERROR with all input used: the bytes ended inside good data.
    inflated.inputEnded = result == Z_BUF_ERROR && stream.avail_in == 0;
    inflated.outLength = outSize - stream.avail_out;
    inflated.inUsed = static_cast<size_t>(length) - stream.avail_in;
    inflateEnd(&stream);
    return inflated;
}

int decodeSongText(const char* text, size_t textLength, uint8_t* stream, SongTextReport* report) {
    std::memset(stream, 0, SONG_STREAM_SIZE);
    if (report != nullptr) *report = SongTextReport{false, false};
    size_t start = findSongMarker(text, textLength);
    if (start == SONG_MARKER_NOT_FOUND) return 0;

    uint8_t compressed[COMPRESSED_BUFFER_SIZE] = {};
    uint8_t inflated[INFLATED_BUFFER_SIZE] = {};
    int compressedLength = decodeSongData(text + start, textLength - start, compressed);
    bool whole = false;
    size_t inflatedLength = inflateData(compressed, compressedLength, inflated, &whole);
    if (report != nullptr) {
        report->markerFound = true;
        report->inflatedWhole = whole || deflateDataEnds(compressed, compressedLength);
    }
    return foldUtf8(inflated, inflatedLength, stream);
}
