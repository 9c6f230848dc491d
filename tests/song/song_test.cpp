/*
 * Checks the state of a new song and that releasing no song is allowed. A step starts with volume
 * 255 and effect -1, since 0 is a value that a song can set for either.
 */
#include <gtest/gtest.h>

#include "song/song.h"

TEST(CreateSong, GivesEveryFieldItsStartValue) {
    Song* song = createSong();
    ASSERT_NE(song, nullptr);
    for (const Channel& channel : song->channels) {
        for (const Step& step : channel.steps) {
            EXPECT_EQ(step.key, 0);
            EXPECT_EQ(step.instrument, 0);
            EXPECT_EQ(step.volume, 255);
            EXPECT_EQ(step.effect, -1);
            EXPECT_EQ(step.param, 0);
        }
        EXPECT_EQ(channel.effect, -1);
        EXPECT_EQ(channel.param, 0);
        // The channel's own volume starts at 0, unlike the 255 of its steps.
        EXPECT_EQ(channel.volume, 0);
        EXPECT_EQ(channel.waveform, 0);
        EXPECT_EQ(channel.drumPos, DRUM_POS_SILENT);
        EXPECT_EQ(channel.vibPhase, 0.0);
        EXPECT_EQ(channel.slideTarget, 0.0);
        EXPECT_EQ(channel.slideDistance, 0.0);
        EXPECT_EQ(channel.pitch, 0.0);
        EXPECT_EQ(channel.pitchOffset, 0.0);
        EXPECT_EQ(channel.oscPhase, 0.0);
    }
    EXPECT_EQ(song->row, 0);
    EXPECT_EQ(song->tick, 0);
    EXPECT_EQ(song->sampleInTick, 0);
    EXPECT_EQ(song->speed, 7);
    EXPECT_EQ(song->breakFlag, 0);
    releaseSong(song);
}

// There is nothing to compare: the test passes if the call returns.
TEST(ReleaseSong, AcceptsNoSong) {
    releaseSong(nullptr);
}
