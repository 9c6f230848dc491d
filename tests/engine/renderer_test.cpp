// The renderer's clock, voices and mix on small songs that show one thing
// each.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render_state.h"
#include "engine/renderer.h"
#include "engine/sample_bank.h"
#include "engine/waveform_shapes.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Plays small hand-built songs through the player's renderer and checks samples, channel fields
// and the clock against values worked out by formula. Tests place steps, hand the song to play()
// and render on through the same state, so every render call continues from the previous one.
// Exact comparisons repeat the mix's own order of operations; others allow a small tolerance where
// rounding adds up. Drum tests load the built-in bank during set-up, because its slots are shared
// global state.
constexpr double BASE_STEP = 0.0059325524943310655;
constexpr double TWO_PI = 2.0 * 3.141592653589793;

std::vector<double> renderN(RenderState& state, int64_t n, int32_t* done) {
    std::vector<double> out;
    out.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) out.push_back(renderSample(state, done));
    return out;
}

// Renders up to the first sample of the next tick (sampleInTick back at 0).
void renderTick(RenderState& state, int32_t* done) {
    // The check comes after the render because a tick starts with sampleInTick at 0; a plain while
    // loop would render nothing.
    do {
        renderSample(state, done);
    } while (state.song->sampleInTick != 0);
}

class DrumBankTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        loadDrumSamples(nullptr);
    }
};

TEST_F(DrumBankTest, EmptySongRendersExactZeros) {
    SongPtr song = newSong();
    play(song);
    int32_t done = 0;
    for (double x : renderN(state, patternSamples(7) * 2 + 100, &done)) ASSERT_EQ(x, 0.0);
}

TEST_F(RendererTest, MiddleCSineOnChannelA) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 5});
    play(song);
    int32_t done = 0;
    const std::vector<double> out = renderN(state, patternSamples(7), &done);
    for (size_t n = 0; n < out.size(); ++n) {
        // Sample n is taken before the phase moves, so its phase is n steps. The tolerance covers
        // the rounding that piles up in the renderer's running phase.
        const double want = std::sin(TWO_PI * (static_cast<double>(n) * BASE_STEP)) * 8191;
        ASSERT_NEAR(out[n], want, 1e-4) << "sample " << n;
    }
}

struct BassCase {
    int32_t instrument;
    bool sine;
};

class BassWaveform : public RendererTest, public ::testing::WithParamInterface<BassCase> {};

TEST_P(BassWaveform, TwoOctavesLowerWithZeroAndFiveSwapped) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_BASS, 0, {'Z', GetParam().instrument});
    play(song);
    int32_t done = 0;
    const double step = std::pow(1.05946309, -24.0) * BASE_STEP;
    const std::vector<double> out = renderN(state, 20000, &done);
    for (size_t n = 0; n < out.size(); ++n) {
        const double phase = std::fmod(static_cast<double>(n) * step, 1.0);
        // On the bass, instrument 0 sounds as the sine and 5 as the sawtooth, the reverse of
        // channel A.
        const double want = GetParam().sine ? std::sin(TWO_PI * phase) * 8191 : (2 * phase - 1) * 8191;
        ASSERT_NEAR(out[n], want, 1e-4) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Instruments, BassWaveform, ::testing::Values(BassCase{0, true}, BassCase{5, false}));

struct EndCase {
    const char* name;
    int breakRow;  // -1: none
    int speedParam;  // -1: the initial speed 7
    int64_t endsAfter;
};

class PatternEnd : public RendererTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PatternEnd, DoneRisesAtTheSampleThatEndsTheLastRow) {
    const EndCase& c = GetParam();
    SongPtr song = newSong();
    if (c.breakRow >= 0) setStep(*song, CHANNEL_BASS, c.breakRow, {0, 0, 255, 'D', 0x45});
    if (c.speedParam >= 0) setStep(*song, CHANNEL_DRUMS, 0, {0, 0, 255, 'F', c.speedParam});
    setStep(*song, CHANNEL_A, 0, {'Q', 1});
    settings.playOnce.store(1);
    play(song);
    int32_t done = 0;
    // Stopping one sample short pins the end to an exact sample, not just to a tick.
    renderN(state, c.endsAfter - 1, &done);
    EXPECT_EQ(done, 0);
    renderSample(state, &done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(song->row, 0);
    EXPECT_EQ(song->tick, 0);
    EXPECT_EQ(song->sampleInTick, 0);
    // Playing on repeats row 0 and never clears the caller's flag.
    renderSample(state, &done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(song->channels[CHANNEL_A].pitch, 12.0);
}

// A break ends the pattern after its own row has played out: row 10 makes 11 rows of 7 ticks, 11 *
// 7 * 882 = 67914 samples. Only the low nibble of the speed counts, so 0x23 means 3.
const EndCase END_CASES[] = {
    {"row_63", -1, -1, patternSamples(7)},
    {"break_on_row_10", 10, -1, patternSamples(7, 11)},
    {"speed_3", -1, 0x23, patternSamples(3)},
    {"speed_1_break_on_row_0", 0, 0x01, patternSamples(1, 1)},
};

INSTANTIATE_TEST_SUITE_P(Ends, PatternEnd, ::testing::ValuesIn(END_CASES),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(RendererTest, LoopingSongNeverRaisesDone) {
    SongPtr song = newSong();
    play(song);
    int32_t done = 0;
    renderN(state, patternSamples(7) * 2, &done);
    EXPECT_EQ(done, 0);
}

struct StopCase {
    int row;
    bool alsoBreak;
    int expectedRow;
};

class SpeedZero : public RendererTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SpeedZero, RowsRunThroughOneTickThenTheClockStops) {
    const StopCase& c = GetParam();
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, c.row, {0, 0, 255, 'F', 0x10});
    if (c.alsoBreak) setStep(*song, CHANNEL_B, c.row, {0, 0, 255, 'D', 0});
    // Latched on the stopping row, this slide of 5 * 0.02 = 0.1 per tick shows that effects go on
    // after the clock stops.
    setStep(*song, CHANNEL_BASS, c.row, {'Z', 1, 255, '1', 0x05});
    // A note on every other row would be latched if any row were.
    for (int r = 0; r < ROWS_PER_PATTERN; ++r) {
        if (r != c.row) setStep(*song, CHANNEL_A, r, {'P', 2});
    }
    settings.playOnce.store(1);
    play(song);
    int32_t done = 0;
    renderN(state, patternSamples(7, c.row), &done);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(song->row, c.row);
    renderN(state, SAMPLES_PER_TICK, &done);
    EXPECT_EQ(done, 1);  // the rows wrapped at 64 during that one tick
    EXPECT_EQ(song->speed, 0);
    EXPECT_EQ(song->row, c.expectedRow);
    // The tick has passed 0 and counts on upward, so it no longer matches the speed and no row is
    // latched.
    EXPECT_EQ(song->tick, 1);
    const double offset = song->channels[CHANNEL_BASS].pitchOffset;
    renderN(state, SAMPLES_PER_TICK * 20, &done);
    EXPECT_EQ(song->row, c.expectedRow);
    EXPECT_EQ(song->tick, 21);
    // Nothing is latched any more: the note holds and its slide runs on.
    EXPECT_EQ(song->channels[CHANNEL_A].pitch, c.row == 0 ? 0.0 : 28.0);
    EXPECT_NEAR(song->channels[CHANNEL_BASS].pitchOffset, offset + 20 * 0.1, 1e-9);
}

// The stopping tick has 882 samples and all but the last advance the row: (5 + 881) % 64 = 54. A
// break sends row 20 to 0 with the first advance, leaving 880 % 64 = 48.
INSTANTIATE_TEST_SUITE_P(Rows, SpeedZero,
                         ::testing::Values(StopCase{5, false, 54}, StopCase{20, false, 5}, StopCase{20, true, 48},
                                           StopCase{0, false, 49}));

TEST_F(RendererTest, SpeedOneKeepsArpeggioAndAlternationAtTheBase) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 0, 255, 'F', 0x01});
    setStep(*song, CHANNEL_B, 0, {'Z', 0, 255, '0', 0x47});
    setStep(*song, CHANNEL_BASS, 0, {'Z', 1, 255, 'C', 0x03});
    for (int r = 1; r < ROWS_PER_PATTERN; ++r) {
        // A zero parameter keeps 0x47 and 0x03 from row 0, so both effects run on through the
        // later rows.
        setStep(*song, CHANNEL_B, r, {0, 0, 255, '0', 0});
        setStep(*song, CHANNEL_BASS, r, {0, 0, 255, 'C', 0});
    }
    play(song);
    int32_t done = 0;
    for (int t = 0; t < 100; ++t) {
        renderTick(state, &done);
        // One tick per row brings the tick back to 0 every time, and an arpeggio on tick 0 adds
        // nothing.
        ASSERT_EQ(song->tick, 0);
        ASSERT_EQ(song->channels[CHANNEL_B].pitchOffset, 0.0);
    }
}

// A channel field of the song `state` renders, right after each tick's
// effects (and row) have run.
std::vector<double> perTick(RenderState& state, Song& song, int ticks, double Channel::*field, int channel) {
    std::vector<double> values;
    int32_t done = 0;
    for (int t = 0; t < ticks; ++t) {
        renderSample(state, &done);
        values.push_back(song.channels[channel].*field);
        while (song.sampleInTick != 0) renderSample(state, &done);
    }
    return values;
}

std::vector<double> offsetsPerTick(RenderState& state, Song& song, int channel, int ticks) {
    return perTick(state, song, ticks, &Channel::pitchOffset, channel);
}

TEST_F(RendererTest, ArpeggioAtSpeedSixLeavesNoOffset) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 0, 255, 'F', 0x06});
    setStep(*song, CHANNEL_B, 0, {'Z', 0, 255, '0', 0x47});
    play(song);
    const std::vector<double> offsets = offsetsPerTick(state, *song, CHANNEL_B, 8);
    // Entry 6 is tick 0 of row 1: the old arpeggio runs once more before the row is latched, and
    // as 0 % 3 is 0 it clears the 7.
    EXPECT_EQ(offsets, (std::vector<double>{0, 4, 7, 0, 4, 7, 0, 0}));
}

TEST_F(RendererTest, EffectCAlternatesTheLowNibbleWaveform) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 0, 255, 'C', 0x53});
    setStep(*song, CHANNEL_A, 1, {0, 0, 255, 'C', 0});
    play(song);
    int32_t done = 0;
    for (int t = 0; t < 14; ++t) {
        // t % 7 is the tick within the row. Ticks 0, 3 and 6 keep instrument 0, the others play 3,
        // the low nibble of 0x53.
        const int w = (t % 7) % 3 == 0 ? 0 : 3;
        for (int s = 0; s < SAMPLES_PER_TICK; ++s) {
            const double phase = song->channels[CHANNEL_A].oscPhase;
            const double want = waveform_shapes::TABLE[w](phase) * (255 * 0.00392156862745098) * 8191;
            ASSERT_EQ(renderSample(state, &done), want) << "tick " << t << " sample " << s;
        }
    }
}

TEST_F(RendererTest, TonePortamentoArrivesExactly) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 5});
    setStep(*song, CHANNEL_A, 1, {'Q', 5, 255, '3', 11});
    for (int r = 2; r < 5; ++r) setStep(*song, CHANNEL_A, r, {0, 0, 255, '3', 0});
    play(song);
    int32_t done = 0;
    renderN(state, patternSamples(7, 1), &done);
    const std::vector<double> pitches = perTick(state, *song, 14, &Channel::pitch, CHANNEL_A);
    // The note itself does not move the pitch; the slide does, by 1.2 per tick.
    for (int t = 0; t <= 10; ++t) EXPECT_NEAR(pitches[t], 1.2 * t, 1e-9) << "tick " << t;
    // Rounding in the added steps decides whether tick 10 steps or lands, so only from tick 11 on
    // is the pitch sure to be exactly 12.
    for (int t = 11; t < 14; ++t) EXPECT_EQ(pitches[t], 12.0) << "tick " << t;
}

TEST_F(RendererTest, VibratoSwingsAQuarterSemitone) {
    SongPtr song = newSong();
    // High nibble 6 moves the phase by 6 / 60 = 0.1 per tick, low nibble 2 gives a depth of 2 / 8
    // = 0.25.
    setStep(*song, CHANNEL_A, 0, {'Z', 5, 255, '4', 0x62});
    for (int r = 1; r < 8; ++r) setStep(*song, CHANNEL_A, r, {0, 0, 255, '4', 0});
    play(song);
    const std::vector<double> offsets = offsetsPerTick(state, *song, CHANNEL_A, 50);
    EXPECT_EQ(offsets[0], 0.0);
    EXPECT_EQ(offsets[1], 0.0);  // first tick of the vibrato uses phase 0
    double largest = 0;
    for (size_t t = 1; t < offsets.size(); ++t) {
        EXPECT_NEAR(offsets[t], std::sin(TWO_PI * 0.1 * static_cast<double>(t - 1)) * 0.25, 1e-9) << "tick " << t;
        largest = std::max(largest, std::fabs(offsets[t]));
    }
    EXPECT_LE(largest, 0.25);
    // With ten ticks per swing the peak falls at sin(72 degrees) * 0.25, about 0.238, so 0.25
    // itself isn't reached.
    EXPECT_GT(largest, 0.23);
}

TEST_F(RendererTest, WaveformSixAndAboveIsSilentButItsPhaseRuns) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 6});
    setStep(*song, CHANNEL_B, 0, {'Q', 255});
    // The bass's own instrument sounds on ticks 0, 3 and 6; on the others it plays waveform 9, so
    // the whole mix must be zero.
    setStep(*song, CHANNEL_BASS, 0, {'Z', 0, 255, 'C', 0x09});
    play(song);
    int32_t done = 0;
    for (int t = 0; t < 7; ++t) {
        for (int s = 0; s < SAMPLES_PER_TICK; ++s) {
            const double x = renderSample(state, &done);
            if (t % 3 != 0) {
                ASSERT_EQ(x, 0.0);
            }
        }
    }
    const double stepA = std::pow(1.05946309, 0.0) * BASE_STEP;
    EXPECT_NEAR(song->channels[CHANNEL_A].oscPhase, std::fmod(stepA * patternSamples(7, 1), 1.0), 1e-9);
    EXPECT_GT(song->channels[CHANNEL_B].oscPhase, 0.0);
}

TEST_F(RendererTest, MutedVoiceFreezesItsPhaseAndResumes) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 0});
    play(song);
    int32_t done = 0;
    renderN(state, 1000, &done);
    const double frozen = song->channels[CHANNEL_A].oscPhase;
    settings.mute[CHANNEL_A].store(1);
    for (double x : renderN(state, 5000, &done)) ASSERT_EQ(x, 0.0);
    EXPECT_EQ(song->channels[CHANNEL_A].oscPhase, frozen);
    settings.mute[CHANNEL_A].store(0);
    // The first sample after unmuting uses the frozen phase itself; a phase that had run on
    // silently would give another value.
    EXPECT_EQ(renderSample(state, &done), (2 * frozen - 1) * (255 * 0.00392156862745098) * 8191);
}

TEST_F(RendererTest, VolumeAboveFullScaleIsLouder) {
    SongPtr song = newSong();
    // 0xF0 adds 60 per tick, so 255 reaches the cap of 1024 after 13 ticks, within the four rows
    // rendered.
    setStep(*song, CHANNEL_A, 0, {'Z', 1, 255, 'A', 0xF0});
    setStep(*song, CHANNEL_B, 0, {'Z', 1, 255, 'A', 0xF0});
    setStep(*song, CHANNEL_BASS, 0, {'Z', 2, 255, 'A', 0xF0});
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) setStep(*song, c, r, {0, 0, 255, 'A', 0});
    }
    play(song);
    int32_t done = 0;
    double loudest = 0;
    for (double x : renderN(state, patternSamples(7, 4), &done)) loudest = std::max(loudest, std::fabs(x));
    EXPECT_EQ(song->channels[CHANNEL_A].volume, 1024);
    // Three pulse voices at 1024 can reach about 69074; the bound, about 67455, is passed only
    // when all three push the same way near the cap. At volume 255 they would stop near 17201.
    EXPECT_GT(loudest, 3 * 0.7 * 8191 * 1000 / 255.0);
}

struct DrumCase {
    int32_t key;
    int slot;  // -1: plays nothing
};

class DrumKeys : public DrumBankTest, public ::testing::WithParamInterface<DrumCase> {};

TEST_P(DrumKeys, KeyChoosesTheSlot) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {0, 0, 255, 'F', 0x01});  // rows shorter than the kick
    setStep(*song, CHANNEL_DRUMS, 0, {'Z'});
    // The drum is expected at plain sample * 0.25, so this instrument, volume and slide must have
    // no effect on it.
    setStep(*song, CHANNEL_DRUMS, 1, {GetParam().key, 3, 200, '1', 0x40});
    play(song);
    int32_t done = 0;
    renderN(state, patternSamples(1, 1), &done);
    ASSERT_EQ(song->channels[CHANNEL_DRUMS].drumPos, patternSamples(1, 1));  // the kick is still sounding
    const std::vector<double> out = renderN(state, 20000, &done);
    const int slot = GetParam().slot;
    for (size_t n = 0; n < out.size(); ++n) {
        const DrumSlot* bank = slot >= 0 ? &sampleBank.slots[slot] : nullptr;
        const double want = bank && static_cast<int32_t>(n) < bank->length ? bank->samples[n] * 0.25 : 0.0;
        ASSERT_EQ(out[n], want) << "sample " << n;  // a new key cuts the kick
    }
    // A drum that has run out stays at its length; a key without a drum still resets the position
    // to 0.
    EXPECT_EQ(song->channels[CHANNEL_DRUMS].drumPos, slot >= 0 ? sampleBank.slots[slot].length : 0);
}

// 'S', 'M' and '3' give pitches 1, 11 and 15, within the bank but without a drum. 'E' gives 16,
// past the last slot, and 'm' gives -1, just below the range. Key 200 isn't in the table and falls
// back to pitch 0.
INSTANTIATE_TEST_SUITE_P(Keys, DrumKeys,
                         ::testing::Values(DrumCase{'Z', 0}, DrumCase{'B', 7}, DrumCase{'Q', 12}, DrumCase{'S', -1},
                                           DrumCase{'M', -1}, DrumCase{'3', -1}, DrumCase{'E', -1},
                                           DrumCase{'P', -1}, DrumCase{'z', -1}, DrumCase{'m', -1},
                                           DrumCase{200, 0}));

TEST_F(DrumBankTest, SlotIsThePitchTruncatedTowardsZero) {
    // Pitches from above -1 to below 16 choose a slot, so -0.5 gives 0 while -1.0 is out; 15.99
    // picks slot 15, which is empty.
    const struct {
        double pitch;
        int slot;
    } cases[] = {{-0.5, 0}, {-1.0, -1}, {7.99, 7}, {12.5, 12}, {15.99, -1}, {16.0, -1}, {-1e300, -1}, {1e300, -1},
                 {std::nan(""), -1}};
    for (const auto& c : cases) {
        SongPtr song = newSong();
        play(song);
        // Set by hand because notes only give whole pitches; row 0 has no key, so latching it on
        // the first sample doesn't overwrite the values.
        song->channels[CHANNEL_DRUMS].pitch = c.pitch;
        song->channels[CHANNEL_DRUMS].drumPos = 5;
        int32_t done = 0;
        const double x = renderSample(state, &done);
        const double want = c.slot >= 0 ? sampleBank.slots[c.slot].samples[5] * 0.25 : 0.0;
        EXPECT_EQ(x, want) << "pitch " << c.pitch;
        EXPECT_EQ(song->channels[CHANNEL_DRUMS].drumPos, c.slot >= 0 ? 6 : 5) << "pitch " << c.pitch;
    }
}

TEST_F(DrumBankTest, MutedDrumHoldsItsPosition) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_DRUMS, 0, {'Q'});
    setStep(*song, CHANNEL_DRUMS, 1, {'B'});
    play(song);
    int32_t done = 0;
    renderN(state, 100, &done);
    settings.mute[CHANNEL_DRUMS].store(1);
    // Covers the rest of row 0 and 50 samples of row 1, so the 'B' is latched while the channel is
    // muted.
    for (double x : renderN(state, patternSamples(7, 1) - 100 + 50, &done)) ASSERT_EQ(x, 0.0);
    // The snare was struck while muted: it starts from its beginning.
    EXPECT_EQ(song->channels[CHANNEL_DRUMS].drumPos, 0);
    settings.mute[CHANNEL_DRUMS].store(0);
    EXPECT_EQ(renderSample(state, &done), sampleBank.slots[7].samples[0] * 0.25);
    EXPECT_EQ(song->channels[CHANNEL_DRUMS].drumPos, 1);
}

}  // namespace
