#pragma once
// A song's timeline: everything about when things happen in a song that its
// rows alone decide, built once from the song as it was loaded and never
// changed after. It answers what every host asks before or while it plays:
// the pattern as loaded, how the first pass ends and how long it is, where
// each pass starts, where a stream of N passes ends (after the N-th pass,
// where the clock stops, or never), and which row and pass sound at any
// sample. The answers are those of a render: lengths come from
// lengthOfPasses and firstPassTiming (engine/song_length.h), rows and passes
// from the same clock the renderers move.
//
// Threads: a built timeline is read-only, so any number of threads may read
// one at the same time, with no lock, for as long as it lives. Whoever made
// it releases it once, after the last reader (a host that hands it to other
// threads may wrap it in a shared pointer with releaseSongTimeline as the
// deleter). A player's own timeline (playerTimeline, engine/player.h) lives
// as long as the player.
//
// Bad input: any song decodeSong gives builds a timeline (a song with no
// notes has one like any other). Building costs a few passes' worth of
// ticks; every question after it costs at most one pass's worth, whatever
// sample or pass count it names. Counts past 2^64 samples count as never.
#include <cstdint>

#include "engine/song_length.h"
#include "song/song.h"

// The clock at the first sample of a pass (its row is 0, no break pending).
struct PassStartClock {
    uint64_t sample;  // samples before it
    int32_t tick;
    int32_t sampleInTick;
    int32_t speed;
};

// Enough for every song: at most one pass starts on a tick boundary at each
// of the 16 speeds before the passes repeat, and at most one pass starts on
// each sample of the tick that stops the clock.
constexpr int TIMELINE_PASS_STARTS = 16 + SAMPLES_PER_TICK + 2;

struct SongTimeline {
    Song loaded;          // the song as loaded: its pattern, its clock at the start
    PassTiming firstPass;
    // The first passes' starts, in order. When repeatFrom >= 0, the passes
    // from that one on repeat for ever: pass repeatFrom + k * roundPasses + i
    // starts roundSamples * k after pass repeatFrom + i. Otherwise the clock
    // stops in the last pass listed (firstPass.clockStops).
    PassStartClock passStarts[TIMELINE_PASS_STARTS];
    int passStartCount;
    int repeatFrom;
    uint64_t roundPasses;
    uint64_t roundSamples;
};

// A timeline of `song` as it is now (a song as loaded: row, tick and sample
// counters at 0), or nullptr when memory runs out.
SongTimeline* makeSongTimeline(const Song& song);
void releaseSongTimeline(const SongTimeline* timeline);

// Ends further than this (2^52 samples, some 3000 years) are as good as
// never: hosts that stream until the end count no further.
constexpr uint64_t ENDLESS_FROM_SAMPLES = uint64_t{1} << 52;

// Where a stream of samples ends.
enum StreamEndKind {
    STREAM_ENDS_AFTER_PASSES = 0,  // `sample` is right after the last asked-for pass's end
    STREAM_ENDS_WHERE_CLOCK_STOPS, // the clock stops before the passes end: `sample` is the stop
    STREAM_ENDS_PAST_LIMIT,        // the passes end later than the limit, if at all
    STREAM_NEVER_ENDS,             // for ever asked (0 passes) of a song whose clock never stops
};

struct StreamEnd {
    StreamEndKind kind;
    uint64_t sample;       // the stream's length in samples, for the first two kinds
    uint64_t passesEnded;  // pattern ends before `sample` (or within the limit)
};

// The end of a stream of `passes` passes, counted no further than `limit`
// samples. 0 passes is for ever: such a stream ends only where the clock
// stops, since no pass ends after that. A song whose clock stops before its
// last pass ends where it stops: from there nothing moves but the notes.
StreamEnd streamEndOf(const SongTimeline& timeline, uint64_t passes, uint64_t limit);

// The first sample of 1-based pass `pass` into *start; false when no such
// pass starts within `limit` samples (the clock stops first, or it is
// further). Pass 1 starts at 0.
bool passStartOf(const SongTimeline& timeline, uint64_t pass, uint64_t limit, uint64_t* start);

// What sounds at one sample of a render from the start.
struct TimelinePoint {
    int32_t row;    // the row that sample belongs to (the song's row after `sample` samples)
    uint64_t pass;  // 1-based: 1 + the pattern ends among the samples before it
};

TimelinePoint timelinePointAt(const SongTimeline& timeline, uint64_t sample);
