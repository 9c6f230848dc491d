#pragma once
// Per-tick effects: arpeggio, portamento, tone portamento, vibrato and
// volume slide.
#include "song/song.h"

void applyTickEffects(Song& song);
