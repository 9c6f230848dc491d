#pragma once
// A song's length without rendering it. When the pattern ends depends only
// on the rows (speeds set by "F", ends by "D" and after row 63, the speed-0
// rules), never on the sound, so the clock alone is run, a tick at a time:
// the counts are exactly the samples the renderer produces.
//
// Pure functions of a song as it was loaded (row, tick and sample counters
// at 0); any thread may call them. A song whose clock has stopped never ends
// again: "F" with speed 0 stops it for good (strictly, its tick counter
// would come round again after 2^32 ticks, some 2.7 years of sound, which no
// host plays).
#include <cstdint>

#include "song/song.h"

enum LengthKind {
    LENGTH_ENDS = 0,      // `samples` ends the asked-for passes
    LENGTH_CLOCK_STOPS,   // the clock stops first: the passes never all end
    LENGTH_BEYOND_LIMIT,  // the passes run past `limit` samples
};

struct SongLength {
    LengthKind kind;
    uint64_t samples;         // LENGTH_ENDS: samples up to and including the last pass's end
    uint64_t passesEnded;     // pattern ends before the clock stopped, or within the limit
    uint64_t clockStopsAt;    // LENGTH_CLOCK_STOPS: the sample from which no row moves
};

// The samples of the first `passes` pattern passes of `song` (0 passes: 0
// samples), counting no further than `limit` samples.
SongLength lengthOfPasses(const Song& song, uint64_t passes, uint64_t limit);

// How the first pass of a song ends, for showing to a listener.
enum PassEnding {
    PASS_ENDS_AFTER_LAST_ROW = 0,  // after row 63
    PASS_ENDS_AT_BREAK,            // at a row with effect "D"
    PASS_CLOCK_STOPS,              // the clock stops first
};

struct PassTiming {
    PassEnding ending;
    int breakRow;           // PASS_ENDS_AT_BREAK: the row that held "D"
    uint64_t samples;       // the first pass's length (where the clock stops for PASS_CLOCK_STOPS)
    bool clockStops;        // the clock stops at some point of the song, sooner or later
    uint64_t clockStopsAt;  // then: the sample from which no row moves
    uint64_t passesBeforeStop;  // then: pattern ends before it
};

PassTiming firstPassTiming(const Song& song);
