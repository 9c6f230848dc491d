// A song file from anywhere: its bytes are decoded, parsed and played for a
// bounded stretch. Every mixed value must convert to a sample without
// overflow, and the song's clock and voices must stay inside their ranges.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/player_settings.h"
#include "engine/renderer.h"
#include "engine/sample_bank.h"
#include "engine/sample_conversion.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_stream.h"
#include "song/song_text.h"

namespace {

// About eight rows at the initial speed, most of the pattern at speed 1, and
// far more than the 881 samples in which speed 0 races through the rows.
constexpr int RENDER_CAP = 50000;

volatile int16_t sampleSink;

[[noreturn]] void fail(const char* what, int sampleIndex, double value) {
    std::fprintf(stderr, "fuzz_song_file: %s at sample %d (value %.17g)\n", what, sampleIndex, value);
    std::abort();
}

// Truncation towards zero lands inside int32_t exactly for this open range.
bool convertsToInt32(double mix) {
    return std::isfinite(mix) && mix > -2147483649.0 && mix < 2147483648.0;
}

void checkClock(const Song& song, int n) {
    if (song.row < 0 || song.row >= ROWS_PER_PATTERN) fail("row out of range", n, song.row);
    if (song.sampleInTick < 0 || song.sampleInTick >= SAMPLES_PER_TICK)
        fail("sampleInTick out of range", n, song.sampleInTick);
    if (song.speed < 0 || song.speed > 15) fail("speed out of range", n, song.speed);
    if (song.tick < 0) fail("negative tick", n, song.tick);
}

void checkVoices(const Song& song, int n) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        const Channel& ch = song.channels[c];
        if (ch.volume < 0 || ch.volume > 1024) fail("volume out of range", n, ch.volume);
        if (!(ch.oscPhase >= 0.0 && ch.oscPhase < 1.0)) fail("oscillator phase out of range", n, ch.oscPhase);
        if (!(ch.vibPhase >= 0.0 && ch.vibPhase < 1.0)) fail("vibrato phase out of range", n, ch.vibPhase);
    }
}

// The parser is given exactly the decoded bytes, in a block of exactly that
// size, so that reading one byte further is caught.
Song* parseExactly(const uint8_t* stream, int length) {
    uint8_t* exact = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (exact == nullptr) return nullptr;
    if (length > 0) std::memcpy(exact, stream, static_cast<size_t>(length));
    Song* song = parseSongStream(exact, length);
    std::free(exact);
    return song;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    loadDrumSamples(nullptr);
    playerSettings.playOnce.store(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* stream = static_cast<uint8_t*>(std::malloc(SONG_STREAM_SIZE));
    if (stream == nullptr) return 0;
    int length = decodeSongText(reinterpret_cast<const char*>(data), size, stream);
    if (length < 0 || length > SONG_STREAM_SIZE) fail("stream length out of range", -1, length);
    Song* song = parseExactly(stream, length);
    std::free(stream);
    if (song == nullptr) return 0;

    currentSong = song;
    int32_t done = 0;
    for (int n = 0; n < RENDER_CAP; ++n) {
        double mix = renderSample(&done);
        if (!convertsToInt32(mix)) fail("mix outside the 32-bit range", n, mix);
        sampleSink = toPcm16(mix);
        checkClock(*song, n);
        if (song->sampleInTick == 0) checkVoices(*song, n);
    }
    currentSong = nullptr;
    releaseSong(song);
    return 0;
}
