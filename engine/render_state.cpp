// A fresh render state for a song.
#include "engine/render_state.h"

#include <limits>

void startRenderState(RenderState& state, Song* song, const PlayerSettings* settings) {
    state.song = song;
    state.settings = settings;
    for (PhaseStepMemo& memo : state.phaseSteps) memo = PhaseStepMemo{std::numeric_limits<double>::quiet_NaN(), 0.0};
    state.samplesRecomputed = 0;
}
