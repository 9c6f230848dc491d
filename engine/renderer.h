#pragma once
// The per-sample renderer: drives a song's clock and mixes the three
// synthesiser voices and the drum voice, one sample per call. The block
// renderer (block_renderer.h) gives the same samples faster; this one is the
// plain statement of the sound, kept for checking it.
#include <cstdint>

#include "engine/render_state.h"

// One sample of state.song. Sets *done to 1 when the pattern ends while the
// state's settings ask for play-once; never clears it.
double renderSample(RenderState& state, int32_t* done);
