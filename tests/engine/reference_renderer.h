#pragma once
// A second, deliberately plain renderer: every step computed the obvious way
// (pow and fmod for every voice at every sample), kept apart from the
// player's code so that the two can be compared sample for sample.
#include <cstdint>

#include "song/song.h"

double referenceRenderSample(Song& song, int32_t* done);
