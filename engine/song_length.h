#pragma once
// A song's length without rendering it. When the pattern ends depends only
// on the rows (speeds set by "F", ends by "D" and after row 63, the speed-0
// rules), never on the sound, so the clock alone is run, a tick at a time:
// the counts are exactly the samples the renderer produces. After the first
// passes the clock repeats, so any count of passes and any limit answer at
// once (a few passes' worth of ticks at most).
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
    uint64_t clockStopsAt;    // LENGTH_CLOCK_STOPS: as PassTiming's below
};

// The samples of the first `passes` pattern passes of `song` (0 passes: 0
// samples), counting no further than `limit` samples.
SongLength lengthOfPasses(const Song& song, uint64_t passes, uint64_t limit);

// How the first pass of a song ends, for showing to a listener. The first
// pass always ends, even in a song whose clock stops: speed 0 stops the
// clock only once the tick on which its row was latched is over, and during
// that tick the rows after it move one a sample (none of them latched), so
// the pattern ends within that tick, again every 64 samples.
enum PassEnding {
    PASS_ENDS_AFTER_LAST_ROW = 0,  // after row 63
    PASS_ENDS_AT_BREAK,            // at a row with effect "D"
};

struct PassTiming {
    PassEnding ending;
    int breakRow;           // PASS_ENDS_AT_BREAK: the row that held "D"
    uint64_t samples;       // the first pass's length
    bool clockStops;        // the clock stops at some point of the song, sooner or later
    // Then: the samples played before it stops, up to the end of the tick
    // on whose first sample a row set speed 0. A render of exactly this
    // many samples ends where the clock stops; every sample after it holds
    // the voices' notes, with no row latched and no pattern end.
    uint64_t clockStopsAt;
    uint64_t passesBeforeStop;  // then: pattern ends before it (those of that tick among them)
};

PassTiming firstPassTiming(const Song& song);

// What the clock did over one span of samples.
struct ClockSpan {
    uint64_t samples;    // run, up to and including the first pattern end
    bool patternEnded;
    bool atBreak;        // the end came from a "D" row
    int endedRow;        // the row that was playing when it ended
};

// Runs `clock` (a copy of a song, whose voices move harmlessly) from a tick
// boundary or from inside a tick to the tick's end, or for `most` samples
// when that is fewer (at least 1), stopping right after a pattern end. Rows
// are latched as the renderer latches them, on a row's first sample; within
// a tick only its last sample can move a row, except on the tick that set
// speed 0, whose every sample moves one.
ClockSpan runClockTick(Song& clock, uint64_t most);
