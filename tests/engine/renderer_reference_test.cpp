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
#include "tests/engine/reference_renderer.h"

namespace {

const char* const TABLE_KEYS = "zsxdcvgbhnjmZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P";
const int32_t CHANNEL_EFFECTS[] = {'0', '1', '2', '3', '4', 'A', 'C'};

uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

struct SongShape {
    const char* name;
    uint32_t seed;
    int speedAtStart;       // set by "F" on row 0 of channel A; 0 leaves the default 7
    int speedChanges;       // further "F" steps with speeds 1..15 anywhere
    int breaks;             // "D" steps anywhere
    bool stopClockAtRow40;  // "F" with speed 0 on row 40 of channel B
    int loops;              // pattern passes to render (at the slowest speed)
    int muteToggles;        // mute flags flipped this many times during the render
    bool fullDrumBank;      // all 16 slots hold a drum, not just the three built-in ones
};

int32_t randomKey(std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, 9);
    if (pick(rng) < 7) {
        std::uniform_int_distribution<size_t> index(0, std::strlen(TABLE_KEYS) - 1);
        return TABLE_KEYS[index(rng)];
    }
    return std::uniform_int_distribution<int32_t>(1, 255)(rng);
}

StepFields randomStep(std::mt19937& rng) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int32_t> byte(0, 255);
    StepFields fields;
    if (percent(rng) < 45) fields.key = randomKey(rng);
    if (percent(rng) < 50) fields.instrument = percent(rng) < 90 ? std::uniform_int_distribution<int32_t>(0, 7)(rng) : byte(rng);
    if (percent(rng) < 50) fields.volume = byte(rng);
    if (percent(rng) < 75) {
        const int which = percent(rng);
        if (which < 85) {
            fields.effect = CHANNEL_EFFECTS[which % 7];
        } else {
            fields.effect = byte(rng);  // mostly meaningless codes
            if (fields.effect == 'D' || fields.effect == 'F') fields.effect = 'B';
        }
        fields.param = percent(rng) < 20 ? 0 : byte(rng);
        // Loud volume slides, to push volumes far above full scale.
        if (fields.effect == 'A' && percent(rng) < 60) fields.param = byte(rng) | 0xC0;
    }
    return fields;
}

SongPtr randomSong(const SongShape& shape, std::mt19937& rng) {
    SongPtr song = newSong();
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        for (int r = 0; r < ROWS_PER_PATTERN; ++r) setStep(*song, c, r, randomStep(rng));
    }
    std::uniform_int_distribution<int> anyChannel(0, CHANNEL_COUNT - 1);
    std::uniform_int_distribution<int> anyRow(1, ROWS_PER_PATTERN - 1);
    std::uniform_int_distribution<int32_t> anySpeed(1, 15);
    for (int i = 0; i < shape.speedChanges; ++i) {
        Step& st = song->channels[anyChannel(rng)].steps[anyRow(rng)];
        st.effect = 'F';
        st.param = (anySpeed(rng) | 0x70);  // the high nibble is ignored
    }
    for (int i = 0; i < shape.breaks; ++i) {
        Step& st = song->channels[anyChannel(rng)].steps[anyRow(rng)];
        st.effect = 'D';
        st.param = std::uniform_int_distribution<int32_t>(0, 255)(rng);
    }
    if (shape.speedAtStart != 0) {
        song->channels[CHANNEL_A].steps[0].effect = 'F';
        song->channels[CHANNEL_A].steps[0].param = shape.speedAtStart;
        // A higher channel's "F" on the same row would win.
        for (int c = 1; c < CHANNEL_COUNT; ++c) {
            if (song->channels[c].steps[0].effect == 'F') song->channels[c].steps[0].effect = -1;
        }
    }
    if (shape.stopClockAtRow40) {
        song->channels[CHANNEL_B].steps[40].effect = 'F';
        song->channels[CHANNEL_B].steps[40].param = 0x30;
    }
    return song;
}

// All 16 slots filled with noise of different lengths, full scale included.
struct FullDrumBank {
    SampleBank saved;
    std::vector<std::vector<int16_t>> data;
    explicit FullDrumBank(std::mt19937& rng) : saved(sampleBank), data(DRUM_SLOT_COUNT) {
        std::uniform_int_distribution<int> sample(-32768, 32767);
        for (int s = 0; s < DRUM_SLOT_COUNT; ++s) {
            data[s].resize(200 + 150 * s);
            for (auto& x : data[s]) x = static_cast<int16_t>(sample(rng));
            data[s][0] = -32768;
            sampleBank.slots[s].samples = data[s].data();
            sampleBank.slots[s].length = static_cast<int32_t>(data[s].size());
        }
    }
    ~FullDrumBank() { sampleBank = saved; }
};

void expectSameChannel(const Channel& a, const Channel& b, int c) {
    EXPECT_EQ(a.effect, b.effect) << "channel " << c;
    EXPECT_EQ(a.param, b.param) << "channel " << c;
    EXPECT_EQ(a.volume, b.volume) << "channel " << c;
    EXPECT_EQ(a.waveform, b.waveform) << "channel " << c;
    EXPECT_EQ(a.drumPos, b.drumPos) << "channel " << c;
    const double* fa[] = {&a.vibPhase, &a.slideTarget, &a.slideDistance, &a.pitch, &a.pitchOffset, &a.oscPhase};
    const double* fb[] = {&b.vibPhase, &b.slideTarget, &b.slideDistance, &b.pitch, &b.pitchOffset, &b.oscPhase};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bitsOf(*fa[i]), bitsOf(*fb[i])) << "channel " << c << " field " << i;
}

struct RenderStats {
    int64_t samples = 0;
    int64_t nonZero = 0;
    int64_t beyond16Bits = 0;
    int ends = 0;
};

// Renders `samples` samples of `start` both ways and stops at the first
// difference.
RenderStats expectSameRender(const Song& start, int64_t samples, int muteToggles, std::mt19937& rng) {
    SongPtr player = copySong(start);
    SongPtr reference = copySong(start);
    currentSong = player.get();
    std::vector<int64_t> toggleAt;
    std::uniform_int_distribution<int64_t> when(0, samples - 1);
    for (int i = 0; i < muteToggles; ++i) toggleAt.push_back(when(rng));
    std::sort(toggleAt.begin(), toggleAt.end());
    size_t nextToggle = 0;
    std::uniform_int_distribution<int> anyChannel(0, CHANNEL_COUNT - 1);
    int32_t playerDone = 0;
    int32_t referenceDone = 0;
    RenderStats stats;
    for (int64_t n = 0; n < samples; ++n) {
        while (nextToggle < toggleAt.size() && toggleAt[nextToggle] == n) {
            auto& flag = playerSettings.mute[anyChannel(rng)];
            flag.store(flag.load() ^ 1);
            ++nextToggle;
        }
        const double got = renderSample(&playerDone);
        const double want = referenceRenderSample(*reference, &referenceDone);
        if (bitsOf(got) != bitsOf(want) || playerDone != referenceDone) {
            ADD_FAILURE() << "sample " << n << ": renderer " << got << " done " << playerDone << ", reference " << want
                          << " done " << referenceDone;
            return stats;
        }
        if (playerDone != 0) {
            ++stats.ends;
            playerDone = 0;
            referenceDone = 0;
        }
        stats.samples += 1;
        if (got != 0.0) stats.nonZero += 1;
        if (std::fabs(got) >= 32768.0) stats.beyond16Bits += 1;
    }
    for (int c = 0; c < CHANNEL_COUNT; ++c) expectSameChannel(player->channels[c], reference->channels[c], c);
    EXPECT_EQ(player->row, reference->row);
    EXPECT_EQ(player->tick, reference->tick);
    EXPECT_EQ(player->sampleInTick, reference->sampleInTick);
    EXPECT_EQ(player->speed, reference->speed);
    EXPECT_EQ(player->breakFlag, reference->breakFlag);
    return stats;
}

class RendererMatchesReference : public RendererTest, public ::testing::WithParamInterface<SongShape> {};

TEST_P(RendererMatchesReference, SampleForSample) {
    const SongShape& shape = GetParam();
    std::mt19937 rng(shape.seed);
    SongPtr song = randomSong(shape, rng);
    playerSettings.playOnce.store(1);
    const int slowest = shape.speedAtStart != 0 ? shape.speedAtStart : 7;
    const int64_t samples = shape.stopClockAtRow40 ? patternSamples(slowest, 40) + 300 * SAMPLES_PER_TICK
                                                   : patternSamples(slowest) * shape.loops + 1234;
    RenderStats stats;
    if (shape.fullDrumBank) {
        FullDrumBank bank(rng);
        stats = expectSameRender(*song, samples, shape.muteToggles, rng);
    } else {
        loadDrumSamples(nullptr);
        stats = expectSameRender(*song, samples, shape.muteToggles, rng);
    }
    std::printf("%s: %lld samples, %lld not zero, %lld beyond 16 bits, %d ends\n", shape.name,
                static_cast<long long>(stats.samples), static_cast<long long>(stats.nonZero),
                static_cast<long long>(stats.beyond16Bits), stats.ends);
    // The songs are dense: sound most of the time, and the loud slides and
    // stacked voices leave the 16-bit range now and then.
    EXPECT_GT(stats.nonZero, stats.samples / 4);
    if (shape.speedChanges == 0 && shape.breaks == 0 && !shape.stopClockAtRow40) {
        EXPECT_EQ(stats.ends, shape.loops);
    }
}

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
    for (int n = 0; n < 5; ++n) renderSample(&done);
    song->channels[CHANNEL_A].pitchOffset = 12285.0;  // a few ticks below overflow
    song->channels[CHANNEL_BASS].slideTarget = 1e300;
    song->channels[CHANNEL_BASS].slideDistance = 1e300;
    std::mt19937 rng(5);
    expectSameRender(*song, patternSamples(7, 3), 0, rng);
    currentSong = song.get();
    for (int n = 0; n < SAMPLES_PER_TICK * 10; ++n) ASSERT_TRUE(std::isfinite(renderSample(&done)));
    EXPECT_TRUE(std::isinf(std::pow(1.05946309, song->channels[CHANNEL_A].pitchOffset)));
    EXPECT_GE(song->channels[CHANNEL_A].oscPhase, 0.0);
    EXPECT_LT(song->channels[CHANNEL_A].oscPhase, 1.0);
}

}  // namespace
