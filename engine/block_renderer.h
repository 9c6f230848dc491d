#pragma once
// The block renderer: 16-bit samples a block at a time, for the decode
// thread and every player. The same samples as renderSample, computed a tick
// at a time (see block_renderer.cpp).
#include <cstdint>

#include "engine/render_state.h"

// out[i] = toPcm16(renderSample(state, done)) for i from 0 to count - 1: the
// same samples, the same end flag at the same sample and the same song state
// afterwards. Only the mute flags are read less often: once per stretch of
// samples up to the next tick boundary or the block's end, not every sample.
// The block is always completed, also when *done becomes 1 part-way.
void renderBlock(RenderState& state, int16_t* out, int count, int32_t* done);

// As renderBlock, but stops right after the first sample at which the
// pattern ends, and sets *patternEnded then (else false). Returns the number
// of samples rendered. The settings' play-once flag changes nothing here:
// the end flag it raises is dropped, the pattern end is reported through
// *patternEnded whatever the flag says, and the caller decides what an end
// means.
int renderBlockToPatternEnd(RenderState& state, int16_t* out, int count, bool* patternEnded);
