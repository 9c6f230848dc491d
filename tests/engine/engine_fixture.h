#pragma once
// Small helpers for the engine tests: songs built step by step, made the
// current song for the renderer, with the player's settings reset around
// every test.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "tests/support/plugin_shape.h"
#include "engine/player_settings.h"
#include "song/song.h"
#include "song/song_file.h"

struct SongDeleter {
    void operator()(Song* song) const { releaseSong(song); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;

inline SongPtr newSong() {
    SongPtr song(createSong());
    EXPECT_NE(song, nullptr);
    return song;
}

// A copy that owns its own records, for rendering the same song twice.
inline SongPtr copySong(const Song& song) {
    SongPtr copy = newSong();
    *copy = song;
    return copy;
}

struct StepFields {
    int32_t key = 0;
    int32_t instrument = 0;
    int32_t volume = 255;
    int32_t effect = -1;
    int32_t param = 0;
};

inline void setStep(Song& song, int channel, int row, const StepFields& fields) {
    Step& st = song.channels[channel].steps[row];
    st.key = fields.key;
    st.instrument = fields.instrument;
    st.volume = fields.volume;
    st.effect = fields.effect;
    st.param = fields.param;
}

inline void resetPlayerSettings() {
    for (auto& flag : playerSettings.mute) flag.store(0);
    playerSettings.playOnce.store(0);
}

// Every test that renders starts with default settings and no current song.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override { resetPlayerSettings(); }
    void TearDown() override {
        currentSong = nullptr;
        resetPlayerSettings();
    }
    Song& play(SongPtr& song) {
        currentSong = song.get();
        return *song;
    }
};

// Samples per tick times ticks per row times rows: one pass of the pattern.
constexpr int64_t patternSamples(int speed, int rows = ROWS_PER_PATTERN) {
    return int64_t{SAMPLES_PER_TICK} * speed * rows;
}
