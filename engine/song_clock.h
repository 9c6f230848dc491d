#pragma once
// The song's clock: 882 samples a tick, `speed` ticks a row, 64 rows a
// pattern. The renderers and the length computation all move it with
// advanceClock, so they agree on every pattern end.
#include <cstdint>

#include "song/song.h"

inline int32_t nextTick(int32_t tick) {
    // A stopped clock (speed 0) counts ticks forever; let it wrap, not overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + 1u);
}

// The clock after one sample. True when the pattern ended at this sample;
// the song is then back at row 0.
inline bool advanceClock(Song& song) {
    song.sampleInTick += 1;
    if (song.sampleInTick == SAMPLES_PER_TICK) {
        song.tick = nextTick(song.tick);
        song.sampleInTick = 0;
    }
    if (song.tick == song.speed) {
        song.row += 1;
        if (song.breakFlag == 1) song.row = ROWS_PER_PATTERN;
        song.tick = 0;
    }
    if (song.row != ROWS_PER_PATTERN) return false;
    song.row = 0;
    song.breakFlag = 0;
    return true;
}

// Speed 0 once its first tick is over: no row is latched and the pattern
// never ends again.
inline bool clockStopped(const Song& song) { return song.speed == 0 && song.tick != 0; }
