#pragma once
// The renderer a block of 16-bit samples at a time, for the decode thread and
// plk render: the same samples as renderSample, computed a tick at a time.
#include <cstdint>

// out[i] = toPcm16(renderSample(done)) for i from 0 to count - 1: the same
// samples, the same end flag at the same sample and the same song state
// afterwards. Only the mute flags are read less often: once per stretch of
// samples up to the next tick boundary or the block's end, not every sample.
// The block is always completed, also when *done becomes 1 part-way.
void renderBlock(int16_t* out, int count, int32_t* done);

// As renderBlock, but stops right after the first sample at which the
// pattern ends (the sample at which a play-once song sets *done to 1).
// Returns the number of samples rendered, count when the pattern did not end.
int renderBlockToPatternEnd(int16_t* out, int count, int32_t* done);

// How many samples the block renderer has had to recompute from the exact
// mix so far, because the fast sine left their conversion uncertain; for
// tests and measurements.
uint64_t blockSamplesRecomputed();
