// plk pack takes back every dump: for every song that loads, packing its
// dump gives a song whose dump is the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "song/song_codec.h"
#include "tests/support/fixtures.h"
#include "tools/common/pattern_text.h"

namespace {

// The dump of the song in `bytes`, or "" (after a failure) when it does not
// pack back to the same dump.
void expectDumpPacksBack(const std::string& name, const std::string& bytes) {
    Song* song = decodeSong(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_NE(song, nullptr) << name;
    const std::string dump = formatPattern(patternOfSong(*song));
    releaseSong(song);
    Pattern parsed;
    PatternTextError error;
    ASSERT_TRUE(parsePattern(dump, &parsed, &error)) << name << ": line " << error.line << ": " << error.message;
    std::string packed;
    const PackResult result = packSong(parsed, &packed);
    ASSERT_EQ(result, PACK_OK) << name << ": " << packResultText(result);
    Song* again = decodeSong(reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(formatPattern(patternOfSong(*again)), dump) << name;
    releaseSong(again);
}

// A song whose every step holds all five fields (6 bytes a step, 1568
// stream bytes in all), cut to its first `length` stream bytes: the steps
// past the cut read as empty, and the last channel's trailer is gone.
std::vector<uint8_t> fullStepsStream(size_t length) {
    Pattern full = emptyPattern();
    for (auto& channel : full.steps) {
        for (Step& step : channel) step = makeStep('Q', 3, 0x40, '0', 0x37);
    }
    std::vector<uint8_t> stream = encodeSongStream(full);
    stream.resize(length);
    return stream;
}

TEST(DumpPackRoundTrip, EveryLoadableSongPacksBackToItsDump) {
    expectDumpPacksBack("empty file", "");
    expectDumpPacksBack("plain text", "no song here");
    for (unsigned seed = 0; seed < 8; ++seed) expectDumpPacksBack("busy " + std::to_string(seed), songText(busyPattern(seed)));
    // Streams of exactly the buffer's size, and just below and above it
    // (the decoder keeps 1280 bytes), whose last steps read bytes past the end.
    for (size_t length : {1279u, 1280u, 1281u, 1400u}) {
        expectDumpPacksBack("full steps, " + std::to_string(length) + " stream bytes",
                            streamText(fullStepsStream(length)));
    }
    // Random streams of every length, cut anywhere.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 1300);
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> stream(static_cast<size_t>(length(rng)));
        for (uint8_t& b : stream) b = static_cast<uint8_t>(byte(rng) < 160 ? 0 : byte(rng));
        expectDumpPacksBack("random stream " + std::to_string(i), streamText(stream));
    }
}

}  // namespace
