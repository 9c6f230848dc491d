#pragma once
// What one stream of samples keeps between renderer calls beside its song:
// the song, the settings it obeys, the voices' memo and the block
// renderer's working space. The plug-in keeps one for its current song and
// its module-level settings; every Player has its own. Nothing here is
// shared, so streams with their own states render side by side.
//
// Lifetimes: a state points at its song and its settings and owns neither.
// Both must outlive every render through the state; a host that replaces
// or releases the song starts the state again (startRenderState) before the
// next render, as a Player does when it rewinds.
// The state itself holds no heap memory: it ends with its owner.
//
// Threads: one thread at a time renders through a given state and moves
// its song; the settings' flags are atomic words any thread may change
// meanwhile (engine/player_settings.h).
#include <cstdint>

#include "engine/player_settings.h"
#include "song/song.h"

constexpr int SYNTH_CHANNELS = 3;

// A voice's phase step for the pitch it last had: pow() only when the pitch
// changed (at most once per tick).
struct PhaseStepMemo {
    double pitchSum;  // pitchOffset + pitch the step was computed for; NaN: none yet
    double step;      // cycles per sample
};

// The block renderer's span: at most one tick of samples.
struct SpanScratch {
    double mix[SAMPLES_PER_TICK];
    double phases[SYNTH_CHANNELS][SAMPLES_PER_TICK];
    double standInPhases[SAMPLES_PER_TICK];
};

struct RenderState {
    Song* song;
    const PlayerSettings* settings;
    PhaseStepMemo phaseSteps[SYNTH_CHANNELS];
    SpanScratch scratch;
    uint64_t samplesRecomputed;  // block samples recomputed from the exact mix, for tests
};

// Points `state` at a song and its settings, with a fresh memo.
void startRenderState(RenderState& state, Song* song, const PlayerSettings* settings);
