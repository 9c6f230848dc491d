#pragma once
// The per-sample renderer: drives the current song's clock and mixes the
// three synthesiser voices and the drum voice.
#include <cstdint>

// One sample of the current song. Sets *done to 1 when a play-once song
// reaches the end of its pattern; never clears it.
double renderSample(int32_t* done);
