#pragma once
// Small helpers for the engine tests: songs built step by step, rendered
// through a fixture's own settings and render state.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "engine/player_settings.h"
#include "song/song.h"
#include "song/song_file.h"
#include "tests/support/render_fixture.h"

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

// Every test that renders starts with default settings and a state that
// points at no song; play(song) points it at one.
class RendererTest : public ::testing::Test, protected RenderRun {
protected:
    Song& play(SongPtr& song) {
        state.song = song.get();
        return *song;
    }
};

// Samples per tick times ticks per row times rows: one pass of the pattern.
constexpr int64_t patternSamples(int speed, int rows = ROWS_PER_PATTERN) {
    return int64_t{SAMPLES_PER_TICK} * speed * rows;
}
