// Row processing: what a step latches into its channel and the song.
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/row.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Latches row `row` of the song.
void latchRow(Song& song, int row) {
    // startRow is given only the song and takes the row from song.row, so the assignment has to
    // come first; without it the step of whatever row was current before would be latched.
    song.row = row;
    startRow(song);
}

// A step is written as key, instrument, volume and then, optionally, effect and parameter. Here
// instrument 0 and volume 255 both mean "not given", yet a note turns them into waveform 0 and
// full volume.
TEST(StartRow, NoteSetsPitchVolumeWaveformAndDrumPosition) {
    SongPtr song = newSong();
    Channel& a = song->channels[CHANNEL_A];
    // Both fields start at values the note must replace: 3.5 has to become 0.0 and 17 has to
    // become 255, so a row that left either alone would fail.
    a.pitchOffset = 3.5;
    a.volume = 17;
    setStep(*song, CHANNEL_A, 0, {'W', 0, 255});
    latchRow(*song, 0);
    EXPECT_EQ(a.pitch, 14.0);
    EXPECT_EQ(a.pitchOffset, 0.0);
    EXPECT_EQ(a.volume, 255);  // no volume given: full
    EXPECT_EQ(a.waveform, 0);
    EXPECT_EQ(a.drumPos, 0);
}

struct NoteCase {
    int channel;
    int32_t key;
    double pitch;
};

class NotePitch : public ::testing::TestWithParam<NoteCase> {};

// Key 'Q' gives pitch 12 on channel A and 12 - 24 = -12 on the bass. Keys that stand for no pitch
// of their own, such as '!', 128 and 255, still count as notes: they give pitch 0, or -24 on the
// bass, and start the drum position.
TEST_P(NotePitch, BassSitsTwoOctavesLower) {
    SongPtr song = newSong();
    setStep(*song, GetParam().channel, 0, {GetParam().key, 4, 90});
    latchRow(*song, 0);
    const Channel& ch = song->channels[GetParam().channel];
    EXPECT_EQ(ch.pitch, GetParam().pitch);
    EXPECT_EQ(ch.volume, 90);
    EXPECT_EQ(ch.waveform, 4);
    EXPECT_EQ(ch.drumPos, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, NotePitch,
                         ::testing::Values(NoteCase{CHANNEL_A, 'Q', 12}, NoteCase{CHANNEL_BASS, 'Q', -12},
                                           NoteCase{CHANNEL_B, 'z', -12}, NoteCase{CHANNEL_DRUMS, 'B', 7},
                                           NoteCase{CHANNEL_A, 128, 0}, NoteCase{CHANNEL_A, 255, 0},
                                           NoteCase{CHANNEL_BASS, 200, -24}, NoteCase{CHANNEL_A, '!', 0}));

// 0x100 is not zero as a whole, but its low byte is, and that byte decides whether the step holds
// a note. The old pitch of 5.0 stays and the drum position remains silent.
TEST(StartRow, KeyWhoseLowByteIsZeroIsNoNote) {
    SongPtr song = newSong();
    Channel& a = song->channels[CHANNEL_A];
    a.pitch = 5.0;
    setStep(*song, CHANNEL_A, 0, {0x100, 0, 255});
    latchRow(*song, 0);
    EXPECT_EQ(a.pitch, 5.0);
    EXPECT_EQ(a.drumPos, DRUM_POS_SILENT);
}

// A volume of 255 and an instrument of 0 stand for "not given"; the two want fields are then the
// values the channel had before.
struct NoNoteCase {
    int32_t volume;
    int32_t instrument;
    int32_t wantVolume;
    int32_t wantWaveform;
};

class StepWithoutNote : public ::testing::TestWithParam<NoNoteCase> {};

TEST_P(StepWithoutNote, ChangesOnlyWhatItGives) {
    SongPtr song = newSong();
    Channel& a = song->channels[CHANNEL_A];
    a.pitch = 7.0;
    a.volume = 100;
    a.waveform = 2;
    // Key 0 makes this a step without a note. The step takes the instrument before the volume, the
    // reverse of their order in NoNoteCase.
    setStep(*song, CHANNEL_A, 3, {0, GetParam().instrument, GetParam().volume});
    latchRow(*song, 3);
    EXPECT_EQ(a.volume, GetParam().wantVolume);
    EXPECT_EQ(a.waveform, GetParam().wantWaveform);
    EXPECT_EQ(a.pitch, 7.0);
}

// The channel starts at volume 100 and waveform 2. {0, 0, 0, 2} shows that volume 0 is a real
// volume, {255, 5, 100, 5} that the instrument changes alone, and 254 is the highest volume a step
// can give without meaning "none".
INSTANTIATE_TEST_SUITE_P(Steps, StepWithoutNote,
                         ::testing::Values(NoNoteCase{40, 0, 40, 2}, NoNoteCase{255, 0, 100, 2},
                                           NoNoteCase{0, 0, 0, 2}, NoNoteCase{255, 5, 100, 5},
                                           NoNoteCase{254, 9, 254, 9}));

// With effect '3' the note 'X' becomes a target instead of the pitch. The leftover offset is first
// folded into the pitch, 2.0 + 0.5 = 2.5, so that the slide starts from what was sounding; the
// distance is then the gap from 2.5 to 2.0, which is 0.5.
TEST(StartRow, TonePortamentoNoteKeepsThePitchAndAimsAtTheNote) {
    SongPtr song = newSong();
    Channel& b = song->channels[CHANNEL_B];
    b.pitch = 2.0;
    b.pitchOffset = 0.5;
    setStep(*song, CHANNEL_B, 0, {'X', 1, 255, '3', 0x20});
    latchRow(*song, 0);
    EXPECT_EQ(b.pitch, 2.5);
    EXPECT_EQ(b.pitchOffset, 0.0);
    EXPECT_EQ(b.slideTarget, 2.0);
    EXPECT_EQ(b.slideDistance, 0.5);
    EXPECT_EQ(b.effect, '3');
    EXPECT_EQ(b.param, 0x20);
}

// The remembered parameter is shared between effects: '1' leaves 0x05 and '2' with parameter 0
// picks it up.
TEST(StartRow, ZeroParameterReusesTheLastOne) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {0, 0, 255, '1', 0x05});
    setStep(*song, CHANNEL_A, 2, {0, 0, 255, '2', 0});
    latchRow(*song, 0);
    // Row 1 is empty, which clears the effect but must leave the parameter, or row 2 would have
    // nothing to reuse.
    latchRow(*song, 1);
    EXPECT_EQ(song->channels[CHANNEL_A].effect, NO_EFFECT);
    latchRow(*song, 2);
    EXPECT_EQ(song->channels[CHANNEL_A].effect, '2');
    EXPECT_EQ(song->channels[CHANNEL_A].param, 0x05);
}

TEST(StartRow, ZeroParameterIsTakenWhenNoneIsLatched) {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {0, 0, 255, 'A', 0});
    latchRow(*song, 0);
    EXPECT_EQ(song->channels[CHANNEL_A].effect, 'A');
    EXPECT_EQ(song->channels[CHANNEL_A].param, 0);
}

// The channels are read in ascending order, so B's 'F' overwrites A's. The speed is the low four
// bits of the parameter: 0x10 gives 0 and 0x23 gives 3. 'F' acts on the song and is not latched,
// which is why B keeps its parameter 0x44.
TEST(StartRow, SpeedFromTheHighestChannelWins) {
    SongPtr song = newSong();
    song->channels[CHANNEL_B].param = 0x44;
    setStep(*song, CHANNEL_A, 0, {0, 0, 255, 'F', 0x23});
    setStep(*song, CHANNEL_B, 0, {0, 0, 255, 'F', 0x10});
    latchRow(*song, 0);
    EXPECT_EQ(song->speed, 0);
    EXPECT_EQ(song->channels[CHANNEL_B].effect, NO_EFFECT);
    EXPECT_EQ(song->channels[CHANNEL_B].param, 0x44);
    song->speed = 7;
    setStep(*song, CHANNEL_DRUMS, 1, {0, 0, 255, 'F', 0x23});
    latchRow(*song, 1);
    EXPECT_EQ(song->speed, 3);
}

// Like 'F', 'D' is used up by the row: it raises the flag and leaves no effect behind, and its
// 0x99 does not replace the channel's 0x12.
TEST(StartRow, PatternEndSetsTheBreakFlag) {
    SongPtr song = newSong();
    song->channels[CHANNEL_DRUMS].param = 0x12;
    setStep(*song, CHANNEL_DRUMS, 10, {0, 0, 255, 'D', 0x99});
    latchRow(*song, 10);
    EXPECT_EQ(song->breakFlag, 1);
    EXPECT_EQ(song->channels[CHANNEL_DRUMS].effect, NO_EFFECT);
    EXPECT_EQ(song->channels[CHANNEL_DRUMS].param, 0x12);
}

TEST(StartRow, UnknownEffectCodesMeanNone) {
    // A new song for each code keeps one code's result from hiding the next one's. The lower-case
    // letters must not pass for 'A', 'D' or 'F'; had 'f' done so, parameter 0x31 would have set
    // the speed to 1 instead of leaving 7.
    for (int32_t code : std::initializer_list<int32_t>{-1, 0, 'B', 'E', '5', '9', 'a', 'c', 'd', 'f', 0xFF}) {
        SongPtr song = newSong();
        song->channels[CHANNEL_A].effect = '1';
        setStep(*song, CHANNEL_A, 0, {0, 0, 255, code, 0x31});
        latchRow(*song, 0);
        EXPECT_EQ(song->channels[CHANNEL_A].effect, NO_EFFECT) << "code " << code;
        EXPECT_EQ(song->channels[CHANNEL_A].param, 0) << "code " << code;
        EXPECT_EQ(song->speed, 7) << "code " << code;
    }
}

struct VibratoEndCase {
    const char* name;
    int32_t key;
    int32_t effect;
    double wantOffset;
    double wantPhase;
};

class VibratoEnd : public ::testing::TestWithParam<VibratoEndCase> {};

TEST_P(VibratoEnd, ClearsTheOffsetOnlyWhenTheVibratoStops) {
    SongPtr song = newSong();
    Channel& a = song->channels[CHANNEL_A];
    // The non-zero phase marks a vibrato as running. OffsetStaysWhenNoVibratoRan leaves the phase
    // as newSong sets it, and there the offset survives a row without an effect.
    a.vibPhase = 0.3;
    a.pitchOffset = 0.2;
    setStep(*song, CHANNEL_A, 0, {GetParam().key, 0, 255, GetParam().effect, 0x11});
    latchRow(*song, 0);
    EXPECT_EQ(a.pitchOffset, GetParam().wantOffset);
    EXPECT_EQ(a.vibPhase, GetParam().wantPhase);
}

// A note and the end of a vibrato clear the offset independently. In note_goes_on the note 'Z'
// resets the offset to 0.0, while the phase stays at 0.3 because effect '4' continues.
INSTANTIATE_TEST_SUITE_P(Rows, VibratoEnd,
                         ::testing::Values(VibratoEndCase{"stops", 0, -1, 0.0, 0.0},
                                           VibratoEndCase{"other_effect", 0, '1', 0.0, 0.0},
                                           VibratoEndCase{"goes_on", 0, '4', 0.2, 0.3},
                                           VibratoEndCase{"note_goes_on", 'Z', '4', 0.0, 0.3}),
                         [](const ::testing::TestParamInfo<VibratoEndCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StartRow, OffsetStaysWhenNoVibratoRan) {
    SongPtr song = newSong();
    Channel& a = song->channels[CHANNEL_A];
    a.pitchOffset = 0.6;  // left by a portamento
    latchRow(*song, 0);
    EXPECT_EQ(a.pitchOffset, 0.6);
}

}  // namespace
