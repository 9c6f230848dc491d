#pragma once
// A second, deliberately plain renderer: every step computed the obvious way
// (pow and fmod for every voice at every sample), kept apart from the
// player's code so that the two can be compared sample for sample.
#include <cstdint>

#include "engine/player_settings.h"
#include "song/song.h"

// One sample of `song` as `settings` mute it; *done as renderSample sets it.
double referenceRenderSample(Song& song, const PlayerSettings& settings, int32_t* done);
