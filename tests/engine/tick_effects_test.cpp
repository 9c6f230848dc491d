// Tick effects on one channel at a time.
#include <gtest/gtest.h>

#include <initializer_list>

#include <cmath>
#include <vector>

#include "engine/tick_effects.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Writes the effect straight into the channel, without row processing, so each test sets the
// pitch, slide and volume it needs itself. The reference points into the song and is valid only as
// long as the song lives.
Channel& latch(Song& song, int channel, int32_t effect, int32_t param) {
    Channel& ch = song.channels[channel];
    ch.effect = effect;
    ch.param = param;
    return ch;
}

// Parameter 0x47 holds the steps 4 and 7 in its high and low four bits; tick 5 gives 5 % 3 = 2 and
// so offset 7. The offset is set afresh on each tick, not added to, or the values would pile up.
TEST(TickEffects, ArpeggioFollowsTheTickModThree) {
    SongPtr song = newSong();
    Channel& ch = latch(*song, CHANNEL_B, '0', 0x47);
    std::vector<double> offsets;
    for (int tick = 0; tick < 7; ++tick) {
        song->tick = tick;
        applyTickEffects(*song);
        offsets.push_back(ch.pitchOffset);
    }
    EXPECT_EQ(offsets, (std::vector<double>{0, 4, 7, 0, 4, 7, 0}));
}

struct PortamentoCase {
    int32_t effect;
    int32_t param;
    double perTick;
};

class Portamento : public ::testing::TestWithParam<PortamentoCase> {};

TEST_P(Portamento, MovesTheOffsetEveryTick) {
    SongPtr song = newSong();
    Channel& ch = latch(*song, CHANNEL_A, GetParam().effect, GetParam().param);
    double want = 0.0;
    for (int t = 0; t < 20; ++t) {
        applyTickEffects(*song);
        // The expected value is summed tick by tick as the engine does it. Multiplying perTick by
        // the tick count could round differently and fail the exact comparison.
        want += GetParam().perTick;
        ASSERT_EQ(ch.pitchOffset, want) << "tick " << t;
    }
    EXPECT_EQ(ch.pitch, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Directions, Portamento,
                         ::testing::Values(PortamentoCase{'1', 10, 10 * 0.02}, PortamentoCase{'2', 10, -(10 * 0.02)},
                                           PortamentoCase{'1', 255, 255 * 0.02}, PortamentoCase{'2', 1, -0.02}));

TEST(TickEffects, TonePortamentoStepsByTheSlideWidth) {
    SongPtr song = newSong();
    Channel& ch = latch(*song, CHANNEL_A, '3', 11);
    ch.pitch = 0.0;
    ch.slideTarget = 12.0;
    ch.slideDistance = 12.0;
    // 11 * 12 / 110 is about 1.2 semitones a tick, so some ten ticks cover the slide. After 13
    // ticks the pitch must be exactly 12.0, which shows that the last step is cut at the target.
    const double s = 11 * 12.0 * 0.00909090909090909;
    applyTickEffects(*song);
    EXPECT_EQ(ch.pitch, s);
    for (int t = 0; t < 12; ++t) applyTickEffects(*song);
    EXPECT_EQ(ch.pitch, 12.0);
}

// 0x37 is 55, so a tick moves 55 * 12 / 110, about 6 semitones: from 5 to -1, then to -7. The
// remaining ticks must hold the target rather than pass it.
TEST(TickEffects, TonePortamentoDownwards) {
    SongPtr song = newSong();
    Channel& ch = latch(*song, CHANNEL_BASS, '3', 0x37);
    ch.pitch = 5.0;
    ch.slideTarget = -7.0;
    ch.slideDistance = 12.0;
    applyTickEffects(*song);
    EXPECT_EQ(ch.pitch, 5.0 - 0x37 * 12.0 * 0.00909090909090909);
    for (int t = 0; t < 3; ++t) applyTickEffects(*song);
    EXPECT_EQ(ch.pitch, -7.0);
}

TEST(TickEffects, TonePortamentoWithoutASlideStaysPut) {
    SongPtr song = newSong();
    Channel& ch = latch(*song, CHANNEL_A, '3', 0x40);
    ch.pitch = 3.0;
    ch.slideTarget = 0.0;
    // The target differs from the pitch on purpose: with a distance of 0 the step is 0 whatever
    // the parameter, so the target is not reached.
    ch.slideDistance = 0.0;
    for (int t = 0; t < 5; ++t) applyTickEffects(*song);
    EXPECT_EQ(ch.pitch, 3.0);  // a step of 0 never moves the pitch
}

// Parameter 0x62 means speed 6 and depth 2: the phase advances by 6 / 60 = 0.1 a tick and the
// offset swings by 2 * 0.125 = 0.25. The first tick therefore gives sin(0) = 0 and leaves phase
// 0.1. 25 ticks take the phase past its wrap at 1.0 twice.
TEST(TickEffects, VibratoUsesThePhaseBeforeItsStep) {
    SongPtr song = newSong();
    Channel& ch = latch(*song, CHANNEL_A, '4', 0x62);
    double phase = 0.0;
    for (int t = 0; t < 25; ++t) {
        applyTickEffects(*song);
        ASSERT_EQ(ch.pitchOffset, std::sin(2 * 3.141592653589793 * phase) * 2 * 0.125) << "tick " << t;
        phase = std::fmod(6 * 0.016666666666666666 + phase, 1.0);
        ASSERT_EQ(ch.vibPhase, phase);
        ASSERT_LE(std::fabs(ch.pitchOffset), 0.25);
    }
}

// The number of expected volumes is also the number of ticks that are run.
struct SlideCase {
    int32_t start;
    int32_t param;
    std::vector<int32_t> volumes;
};

class VolumeSlide : public ::testing::TestWithParam<SlideCase> {};

TEST_P(VolumeSlide, ClampsAtZeroAndTheCeiling) {
    SongPtr song = newSong();
    Channel& ch = latch(*song, CHANNEL_B, 'A', GetParam().param);
    ch.volume = GetParam().start;
    std::vector<int32_t> volumes;
    for (size_t t = 0; t < GetParam().volumes.size(); ++t) {
        applyTickEffects(*song);
        volumes.push_back(ch.volume);
    }
    EXPECT_EQ(volumes, GetParam().volumes);
}

// A tick adds four times the high four bits minus four times the low four: 0x30 adds 12 and 0x21
// adds 8 - 4 = 4. The result is held between 0 and 1024, so 1020 + 60 stops at 1024 and 5 - 12 at
// 0.
INSTANTIATE_TEST_SUITE_P(
    Slides, VolumeSlide,
    ::testing::Values(SlideCase{250, 0x30, {262, 274, 286}}, SlideCase{1000, 0x30, {1012, 1024, 1024}},
                      SlideCase{5, 0x03, {0, 0}}, SlideCase{100, 0x21, {104, 108}},  // both nibbles count
                      SlideCase{1020, 0xF0, {1024}}, SlideCase{40, 0x0F, {0}}));

TEST(TickEffects, OtherEffectsChangeNothing) {
    for (int32_t effect : std::initializer_list<int32_t>{-1, 'C', 'D', 'F', 'B', 0}) {
        SongPtr song = newSong();
        Channel& ch = latch(*song, CHANNEL_A, effect, 0x47);
        ch.pitch = 1.5;
        ch.volume = 80;
        // On tick 1 an arpeggio with parameter 0x47 would set the offset to 4, so a code wrongly
        // taken for one shows up. The number 0 in the list is not the character '0', which is the
        // arpeggio.
        song->tick = 1;
        applyTickEffects(*song);
        EXPECT_EQ(ch.pitch, 1.5);
        EXPECT_EQ(ch.pitchOffset, 0.0);
        EXPECT_EQ(ch.volume, 80);
    }
}

TEST(TickEffects, AllFourChannelsAreUpdated) {
    SongPtr song = newSong();
    for (int c = 0; c < CHANNEL_COUNT; ++c) latch(*song, c, '1', 5);
    applyTickEffects(*song);
    for (int c = 0; c < CHANNEL_COUNT; ++c) EXPECT_EQ(song->channels[c].pitchOffset, 5 * 0.02) << "channel " << c;
}

}  // namespace
