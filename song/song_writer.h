#pragma once
// Writing song files, the reverse of song_codec.h: steps -> byte stream
// (only the flag bits each step needs) -> UTF-8 -> zlib level 9 -> base64url
// with "*" as pad. For plk pack and dump, the tests and the fuzz targets;
// the plug-in never writes a song and does not link it. Free functions with
// no state, safe from any thread; a pattern a file cannot hold is refused
// with a PackResult, never written.
#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

// The pattern part of a song: what a song file stores.
struct Pattern {
    Step steps[CHANNEL_COUNT][ROWS_PER_PATTERN];
};

// Every step empty (key 0, instrument 0, volume 255, effect -1, param 0).
Pattern emptyPattern();
Pattern patternOfSong(const Song& song);
bool samePattern(const Pattern& a, const Pattern& b);
bool sameStep(const Step& a, const Step& b);

// Whether every field holds a value a song file can store: key,
// instrument, volume and param 0..255, effect -1..255.
bool isStorableStep(const Step& step);

// The song byte stream; assumes storable steps.
std::vector<uint8_t> encodeSongStream(const Pattern& pattern);
// The stream without the zero bytes at its end, which the reader supplies
// itself: every byte past a stream reads as 0.
std::vector<uint8_t> withoutTrailingZeros(std::vector<uint8_t> stream);
// Every byte of 0x80 or above as its two-byte UTF-8 form.
std::vector<uint8_t> encodeUtf8(const std::vector<uint8_t>& stream);
// zlib stream of `data` at `level`; empty on failure.
std::vector<uint8_t> compressZlib(const std::vector<uint8_t>& data, int level);
// base64url; every pad character is written as `pad` ("" for none).
std::string encodeBase64(const std::vector<uint8_t>& data, const char* pad);

// The data text of a stream as the encoder layers make it, at any zlib
// level and with any pad: also for files the player must reject.
std::string encodeStreamText(const std::vector<uint8_t>& stream, int zlibLevel, const char* pad);

enum PackResult {
    PACK_OK = 0,
    PACK_BAD_FIELD,         // a field outside what a file can store
    PACK_STREAM_TOO_LONG,   // more than the player's 1280 stream bytes
    PACK_UTF8_TOO_LONG,     // more than the player's 1920 inflated bytes
    PACK_COMPRESSED_TOO_LONG,  // more than the player's 1280 compressed bytes
    PACK_ZLIB_FAILED,
    PACK_DOES_NOT_DECODE,   // the player's decoder gives other steps back
};

const char* packResultText(PackResult result);

// The song file text of `pattern`, checked by decoding it with the player's
// own decoder. On failure *text is left empty.
PackResult packSong(const Pattern& pattern, std::string* text);
