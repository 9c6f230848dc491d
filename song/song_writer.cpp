// The song file writer.
#include "song/song_writer.h"

#include <zlib.h>

#include "song/base64_star.h"
#include "song/song_codec.h"
#include "song/song_stream.h"
#include "song/song_text.h"

namespace {


// Turns a pattern of steps into song file text and proves the result by reading it back. Data runs
// one way, each stage taking the whole output of the one before: steps to flagged bytes, bytes to
// UTF-8, then zlib, then base64. packSong drives the stages and checks each size against the
// decoder's buffers; encodeStreamText runs the last three with no checks. The stages narrow fields
// to bytes without looking, so the range check on steps has to come first.
bool isByte(int32_t value) {
    return value >= 0 && value <= 255;
}

// Only the fields that differ from the empty step are stored.
uint8_t neededFlags(const Step& step) {
    // An unset flag makes the reader keep the EMPTY_STEP value, so these tests must match that
    // constant. Volume 0 differs from 255 and is therefore stored, while volume 255 is left out.
    uint8_t flags = 0;
    if (step.key != 0) flags |= STEP_HAS_KEY;
    if (step.volume != NO_VOLUME) flags |= STEP_HAS_VOLUME;
    if (step.effect != NO_EFFECT) flags |= STEP_HAS_EFFECT;
    if (step.param != 0) flags |= STEP_HAS_PARAM;
    if (step.instrument != 0) flags |= STEP_HAS_INSTRUMENT;
    return flags;
}

// The field order must be that of readStep in song_stream.cpp, with the instrument last although
// it is second in Step. Key 65, volume 0, instrument 2 and nothing else gives flags 0x13, then the
// bytes 65, 0, 2.
void appendStep(std::vector<uint8_t>& out, const Step& step) {
    uint8_t flags = neededFlags(step);
    out.push_back(flags);
    if (flags & STEP_HAS_KEY) out.push_back(static_cast<uint8_t>(step.key));
    if (flags & STEP_HAS_VOLUME) out.push_back(static_cast<uint8_t>(step.volume));
    if (flags & STEP_HAS_EFFECT) out.push_back(static_cast<uint8_t>(step.effect));
    if (flags & STEP_HAS_PARAM) out.push_back(static_cast<uint8_t>(step.param));
    if (flags & STEP_HAS_INSTRUMENT) out.push_back(static_cast<uint8_t>(step.instrument));
}

// Running out of memory in decodeSong also counts as a mismatch here.
bool decodesTo(const std::string& text, const Pattern& pattern) {
    Song* song = decodeSong(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (song == nullptr) return false;
    bool same = samePattern(patternOfSong(*song), pattern);
    releaseSong(song);
    return same;
}

bool allStorable(const Pattern& pattern) {
    for (const auto& channel : pattern.steps) {
        for (const Step& step : channel) {
            if (!isStorableStep(step)) return false;
        }
    }
    return true;
}

}  // namespace

Pattern emptyPattern() {
    Pattern pattern;
    for (auto& channel : pattern.steps) {
        for (Step& step : channel) step = EMPTY_STEP;
    }
    return pattern;
}

// Copies the steps alone; the voices' and sequencer's running state is dropped.
Pattern patternOfSong(const Song& song) {
    Pattern pattern;
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        for (int r = 0; r < ROWS_PER_PATTERN; ++r) pattern.steps[c][r] = song.channels[c].steps[r];
    }
    return pattern;
}

bool sameStep(const Step& a, const Step& b) {
    return a.key == b.key && a.instrument == b.instrument && a.volume == b.volume &&
           a.effect == b.effect && a.param == b.param;
}

bool samePattern(const Pattern& a, const Pattern& b) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        for (int r = 0; r < ROWS_PER_PATTERN; ++r) {
            if (!sameStep(a.steps[c][r], b.steps[c][r])) return false;
        }
    }
    return true;
}

// Effect -1 passes because it is stored as a missing flag, not as a byte; effect 255 is a separate
// value that does take a byte.
bool isStorableStep(const Step& step) {
    return isByte(step.key) && isByte(step.instrument) && isByte(step.volume) &&
           (step.effect == NO_EFFECT || isByte(step.effect)) && isByte(step.param);
}

// Every step takes 1 to 6 bytes, so the result is 288 bytes for an empty pattern and at most 1568,
// which is more than SONG_STREAM_SIZE.
std::vector<uint8_t> encodeSongStream(const Pattern& pattern) {
    std::vector<uint8_t> out;
    for (const auto& channel : pattern.steps) {
        for (const Step& step : channel) appendStep(out, step);
        out.insert(out.end(), CHANNEL_TRAILER_BYTES, 0);
    }
    return out;
}

std::vector<uint8_t> withoutTrailingZeros(std::vector<uint8_t> stream) {
    while (!stream.empty() && stream.back() == 0) stream.pop_back();
    return stream;
}

std::vector<uint8_t> encodeUtf8(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> out;
    for (uint8_t byte : stream) {
        if (byte < 0x80) {
            out.push_back(byte);
        } else {
            // The lead is 0xC2 or 0xC3, the form foldUtf8 undoes: 0xE9 becomes 0xC3 0xA9 and folds
            // back to 0xE9.
            out.push_back(static_cast<uint8_t>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<uint8_t>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

std::vector<uint8_t> compressZlib(const std::vector<uint8_t>& data, int level) {
    // compressBound gives the worst case; compress2 then replaces length with the real size, to
    // which the buffer is cut.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(length);
    if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        return {};
    }
    out.resize(length);
    return out;
}

std::string encodeBase64(const std::vector<uint8_t>& data, const char* pad) {
    const char* const ALPHABET = BASE64_STAR_ALPHABET;
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        size_t left = data.size() - i;
        // Missing bytes of the last group stay 0 in the low bits. The single byte 0x4D gives "TQ"
        // and two pads.
        unsigned group = static_cast<unsigned>(data[i]) << 16;
        if (left > 1) group |= static_cast<unsigned>(data[i + 1]) << 8;
        if (left > 2) group |= data[i + 2];
        out += ALPHABET[(group >> 18) & 0x3F];
        out += ALPHABET[(group >> 12) & 0x3F];
        if (left > 1) {
            out += ALPHABET[(group >> 6) & 0x3F];
        } else {
            out += pad;
        }
        if (left > 2) {
            out += ALPHABET[group & 0x3F];
        } else {
            out += pad;
        }
    }
    return out;
}

std::string encodeStreamText(const std::vector<uint8_t>& stream, int zlibLevel, const char* pad) {
    return encodeBase64(compressZlib(encodeUtf8(stream), zlibLevel), pad);
}

const char* packResultText(PackResult result) {
    switch (result) {
        case PACK_OK: return "ok";
        case PACK_BAD_FIELD: return "a field holds a value a song file cannot store";
        case PACK_STREAM_TOO_LONG: return "the song needs more than 1280 stream bytes";
        case PACK_UTF8_TOO_LONG: return "the song needs more than 1920 bytes of UTF-8 text";
        case PACK_COMPRESSED_TOO_LONG: return "the song compresses to more than 1280 bytes";
        case PACK_ZLIB_FAILED: return "zlib failed to compress the song";
        case PACK_DOES_NOT_DECODE: return "the packed song does not decode back to the same steps";
    }
    // Reached only by a value outside the enum. The sizes in the texts above are written out by
    // hand and must follow the buffer constants.
    return "unknown packing failure";
}

PackResult packSong(const Pattern& pattern, std::string* text) {
    text->clear();
    if (!allStorable(pattern)) return PACK_BAD_FIELD;
    std::vector<uint8_t> stream = encodeSongStream(pattern);
    // Only a stream that would not fit loses its last zeros (the last
    // channel's trailer at least): every other song keeps the bytes it has
    // always been written with.
    if (stream.size() > static_cast<size_t>(SONG_STREAM_SIZE)) stream = withoutTrailingZeros(stream);
    if (stream.size() > static_cast<size_t>(SONG_STREAM_SIZE)) return PACK_STREAM_TOO_LONG;
    std::vector<uint8_t> utf8 = encodeUtf8(stream);
    // Bytes of 0x80 and above double in size, so a stream that fits can still fail here.
    if (utf8.size() > static_cast<size_t>(INFLATED_BUFFER_SIZE)) return PACK_UTF8_TOO_LONG;
    std::vector<uint8_t> compressed = compressZlib(utf8, 9);
    // A successful zlib stream has at least its header and checksum, so empty can only mean
    // failure.
    if (compressed.empty()) return PACK_ZLIB_FAILED;
    if (compressed.size() > static_cast<size_t>(COMPRESSED_BUFFER_SIZE)) return PACK_COMPRESSED_TOO_LONG;
    std::string packed = encodeBase64(compressed, "*");
    if (!decodesTo(packed, pattern)) return PACK_DOES_NOT_DECODE;
    *text = packed;
    return PACK_OK;
}
