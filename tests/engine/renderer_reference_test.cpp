// The player's renderer against the plain reference over whole songs: every
// sample must have the same bits, and the song state must end up the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/renderer.h"
#include "engine/sample_bank.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/random_songs.h"
#include "tests/engine/reference_renderer.h"

namespace {

// Drives two renderers in lockstep over separate copies of one song and fails at the first sample
// or end flag that differs, then compares the final song states. Each parameterized case draws its
// song, drum bank and mute flips from a single seeded generator, so the order of the draws is part
// of the test data. The counters gathered on the way guard against comparing mere silence. A
// separate case pushes pitches past what pow() can return as a finite double.
struct RenderStats {
    int64_t samples = 0;
    int64_t nonZero = 0;
    int64_t beyond16Bits = 0;
    int ends = 0;
};

// Renders `samples` samples of `start` both ways and stops at the first
// difference.
RenderStats expectSameRender(RenderRun& run, const Song& start, int64_t samples, int muteToggles, std::mt19937& rng) {
    SongPtr player = copySong(start);
    SongPtr reference = copySong(start);
    // The fixture now points at a copy that dies with this function, so a caller that renders on
    // must set state.song again.
    run.state.song = player.get();
    std::vector<int64_t> toggleAt;
    std::uniform_int_distribution<int64_t> when(0, samples - 1);
    for (int i = 0; i < muteToggles; ++i) toggleAt.push_back(when(rng));
    // Sorted so that one pass meets them all; flips that fall on the same sample are taken
    // together by the while loop.
    std::sort(toggleAt.begin(), toggleAt.end());
    size_t nextToggle = 0;
    std::uniform_int_distribution<int> anyChannel(0, CHANNEL_COUNT - 1);
    int32_t playerDone = 0;
    int32_t referenceDone = 0;
    RenderStats stats;
    for (int64_t n = 0; n < samples; ++n) {
        while (nextToggle < toggleAt.size() && toggleAt[nextToggle] == n) {
            auto& flag = run.settings.mute[anyChannel(rng)];
            flag.store(flag.load() ^ 1);
            ++nextToggle;
        }
        const double got = renderSample(run.state, &playerDone);
        const double want = referenceRenderSample(*reference, run.settings, &referenceDone);
        // Comparing bits tells 0.0 from -0.0 and lets identical NaNs match, which == would not.
        if (bitsOf(got) != bitsOf(want) || playerDone != referenceDone) {
            ADD_FAILURE() << "sample " << n << ": renderer " << got << " done " << playerDone << ", reference " << want
                          << " done " << referenceDone;
            return stats;
        }
        // Neither renderer lowers the flag, so it is cleared here to count the next end.
        if (playerDone != 0) {
            ++stats.ends;
            playerDone = 0;
            referenceDone = 0;
        }
        stats.samples += 1;
        if (got != 0.0) stats.nonZero += 1;
        if (std::fabs(got) >= 32768.0) stats.beyond16Bits += 1;
    }
    expectSameSongState(*player, *reference);
    return stats;
}

class RendererMatchesReference : public RendererTest, public ::testing::WithParamInterface<SongShape> {};

TEST_P(RendererMatchesReference, SampleForSample) {
    const SongShape& shape = GetParam();
    std::mt19937 rng(shape.seed);
    SongPtr song = randomSong(shape, rng);
    settings.playOnce.store(1);
    const int64_t samples = shapeSamples(shape);
    RenderStats stats;
    if (shape.fullDrumBank) {
        // The render has to stay inside this block, because the filled bank lasts only as long as
        // the object.
        FullDrumBank bank(rng);
        stats = expectSameRender(*this, *song, samples, shape.muteToggles, rng);
    } else {
        loadDrumSamples(nullptr);
        stats = expectSameRender(*this, *song, samples, shape.muteToggles, rng);
    }
    std::printf("%s: %lld samples, %lld not zero, %lld beyond 16 bits, %d ends\n", shape.name,
                static_cast<long long>(stats.samples), static_cast<long long>(stats.nonZero),
                static_cast<long long>(stats.beyond16Bits), stats.ends);
    // The songs are dense: sound most of the time, and the loud slides and
    // stacked voices leave the 16-bit range now and then.
    EXPECT_GT(stats.nonZero, stats.samples / 4);
    // At one speed without breaks each pass has the full length that shapeSamples allows for, so
    // the ends equal the loops; faster rows or breaks could fit in more.
    if (shape.speedChanges == 0 && shape.breaks == 0 && !shape.stopClockAtRow40) {
        EXPECT_EQ(stats.ends, shape.loops);
    }
}

// Fields follow SongShape: mutes_toggled has seed 16, speed 4, 2 speed changes, 1 break, 4 loops
// and 60 flips. The names become test names, so they must be unique and use only letters, digits
// and underscores.
const SongShape SHAPES[] = {
    {"default_speed", 11, 0, 0, 0, false, 3, 0, false},
    {"speed_1", 12, 1, 0, 0, false, 5, 0, false},
    {"speed_15", 13, 15, 0, 0, false, 2, 0, false},
    {"speed_changes_and_breaks", 14, 3, 8, 5, false, 6, 0, false},
    {"clock_stopped", 15, 2, 0, 0, true, 1, 0, false},
    {"mutes_toggled", 16, 4, 2, 1, false, 4, 60, false},
    {"drums_on_every_key", 17, 2, 3, 2, false, 6, 20, true},
    {"full_bank_speed_15", 18, 15, 0, 1, false, 1, 10, true},
};

INSTANTIATE_TEST_SUITE_P(RandomSongs, RendererMatchesReference, ::testing::ValuesIn(SHAPES),
                         [](const ::testing::TestParamInfo<SongShape>& info) { return std::string(info.param.name); });

// A portamento carried so far that pow() overflows: the voice holds its
// phase, the mix stays finite, and both renderers agree.
TEST_F(RendererTest, OverflowingPitchHoldsThePhase) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 5, 255, '1', 0xFF});
    setStep(*song, CHANNEL_B, 0, {'Q', 0, 200, '0', 0x47});
    setStep(*song, CHANNEL_BASS, 0, {'P', 1, 255, '3', 0xFF});
    play(song);
    int32_t done = 0;
    for (int n = 0; n < 5; ++n) renderSample(state, &done);
    // Twelve semitones double the pitch and doubles end near 2^1024, so pow() overflows around
    // 12288; the slide adds 255 * 0.02 = 5.1 per tick.
    song->channels[CHANNEL_A].pitchOffset = 12285.0;  // a few ticks below overflow
    // The slide step, about 2.3e300, exceeds the distance, so the next tick lands on 1e300 at
    // once.
    song->channels[CHANNEL_BASS].slideTarget = 1e300;
    song->channels[CHANNEL_BASS].slideDistance = 1e300;
    std::mt19937 rng(5);
    expectSameRender(*this, *song, patternSamples(7, 3), 0, rng);
    state.song = song.get();
    for (int n = 0; n < SAMPLES_PER_TICK * 10; ++n) ASSERT_TRUE(std::isfinite(renderSample(state, &done)));
    EXPECT_TRUE(std::isinf(std::pow(1.05946309, song->channels[CHANNEL_A].pitchOffset)));
    EXPECT_GE(song->channels[CHANNEL_A].oscPhase, 0.0);
    EXPECT_LT(song->channels[CHANNEL_A].oscPhase, 1.0);
}

}  // namespace
