// The tests' current song and settings, and one render state bound to them.
#include "tests/support/plugin_shape.h"

#include "engine/block_renderer.h"
#include "engine/render_state.h"
#include "engine/renderer.h"
#include "song/song_file.h"

Song* currentSong = nullptr;
PlayerSettings playerSettings = {{0, 0, 0, 0}, 0};

namespace {

// Tests switch currentSong between calls; the phase-step memo gives the
// same steps for any song, so it is kept across the switch.
RenderState& stateForCurrentSong() {
    static RenderState* state = [] {
        RenderState* fresh = new RenderState;
        startRenderState(*fresh, nullptr, &playerSettings);
        return fresh;
    }();
    state->song = currentSong;
    return *state;
}

}  // namespace

double renderSample(int32_t* done) { return renderSample(stateForCurrentSong(), done); }

void renderBlock(int16_t* out, int count, int32_t* done) { renderBlock(stateForCurrentSong(), out, count, done); }

int renderBlockToPatternEnd(int16_t* out, int count, int32_t* done) {
    bool patternEnded = false;
    const int rendered = renderBlockToPatternEnd(stateForCurrentSong(), out, count, &patternEnded);
    if (patternEnded && playsOnce(playerSettings)) *done = 1;
    return rendered;
}

uint64_t blockSamplesRecomputed() { return stateForCurrentSong().samplesRecomputed; }

int loadSongFile(const char* path) { return loadSongFile(path, &currentSong); }
