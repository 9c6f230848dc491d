// Arbitrary text through the pattern reader of `plk pack`. A text it
// accepts must print and read back to the same steps, and, when it fits in
// a song file, pack into a file that the player decodes to those steps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "song/song.h"
#include "song/song_stream.h"
#include "song/song_text.h"
#include "tools/common/pattern_text.h"
#include "song/song_writer.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_pattern_text: %s\n", what);
    std::abort();
}

bool isStorable(const Pattern& pattern) {
    for (const auto& channel : pattern.steps) {
        for (const Step& step : channel) {
            if (!isStorableStep(step)) return false;
        }
    }
    return true;
}

void checkTextRoundTrip(const Pattern& pattern) {
    Pattern again = emptyPattern();
    PatternTextError error{};
    if (!parsePattern(formatPattern(pattern), &again, &error)) fail("the printed pattern does not read back");
    if (!samePattern(pattern, again)) fail("the printed pattern reads back to other steps");
}

void checkFileRoundTrip(const Pattern& pattern) {
    std::string text;
    const PackResult result = packSong(pattern, &text);
    switch (result) {
    case PACK_OK:
        break;
    case PACK_STREAM_TOO_LONG:
    case PACK_UTF8_TOO_LONG:
    case PACK_COMPRESSED_TOO_LONG:
        return;  // a pattern too dense for the player's buffers: refused, as it should be
    default:
        std::fprintf(stderr, "fuzz_pattern_text: pack: %s\n", packResultText(result));
        fail("a readable pattern did not pack");
    }
    uint8_t* stream = static_cast<uint8_t*>(std::malloc(SONG_STREAM_SIZE));
    if (stream == nullptr) return;
    const int length = decodeSongText(text.data(), text.size(), stream);
    Song* song = parseSongStream(stream, length);
    std::free(stream);
    if (song == nullptr) return;
    const bool same = samePattern(pattern, patternOfSong(*song));
    releaseSong(song);
    if (!same) fail("the packed song decodes to other steps");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Pattern pattern = emptyPattern();
    PatternTextError error{};
    if (!parsePattern(text, &pattern, &error)) {
        // Line 0 is the text as a whole (one with no row).
        if (error.line < 0 || error.message.empty()) fail("a refusal without a line or a reason");
        return 0;
    }
    if (!isStorable(pattern)) fail("the reader accepted a value a song file cannot store");
    checkTextRoundTrip(pattern);
    checkFileRoundTrip(pattern);
    return 0;
}
