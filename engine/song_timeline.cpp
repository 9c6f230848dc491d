// A song's timeline. Lengths are asked of lengthOfPasses, which skips the
// passes that repeat; rows and passes at a sample come from a list of the
// first passes' starting clocks. After a pattern end on a tick boundary the
// clock's future depends on its speed alone (row, tick and break flag are
// then 0, and the rows never change), so once a pass starts on a tick
// boundary at a speed an earlier one started at, the passes between repeat
// for ever: any sample maps into that round, and the clock runs from the
// start of its pass, at most one pass.
#include "engine/song_timeline.h"

#include <new>

#include "engine/song_clock.h"

namespace {

constexpr int SPEEDS = 16;  // "F" sets 0..15

// A clock that starts where a listed pass starts.
void setClockTo(Song& clock, const PassStartClock& start) {
    clock.row = 0;
    clock.tick = start.tick;
    clock.sampleInTick = start.sampleInTick;
    clock.speed = start.speed;
    clock.breakFlag = 0;
}

PassStartClock passStartHere(const Song& clock, uint64_t sample) {
    return PassStartClock{sample, clock.tick, clock.sampleInTick, clock.speed};
}

// Runs the clock to the next pattern end; false when it stops first.
bool runToPatternEnd(Song& clock, uint64_t* sample) {
    while (!clockStopped(clock)) {
        const ClockSpan span = runClockTick(clock, UINT64_MAX);
        *sample += span.samples;
        if (span.patternEnded) return true;
    }
    return false;
}

void listPassStarts(SongTimeline& timeline, Song& clock) {
    int startedAt[SPEEDS];
    for (int& index : startedAt) index = -1;
    uint64_t sample = 0;
    timeline.passStartCount = 0;
    timeline.repeatFrom = -1;
    timeline.roundPasses = 0;
    timeline.roundSamples = 0;
    for (;;) {
        const bool onTickBoundary = clock.tick == 0 && clock.sampleInTick == 0;
        const bool knownSpeed = clock.speed >= 0 && clock.speed < SPEEDS;
        if (onTickBoundary && knownSpeed && startedAt[clock.speed] >= 0) {
            const int from = startedAt[clock.speed];
            timeline.repeatFrom = from;
            timeline.roundPasses = static_cast<uint64_t>(timeline.passStartCount - from);
            timeline.roundSamples = sample - timeline.passStarts[from].sample;
            return;
        }
        // Cannot fill up (see TIMELINE_PASS_STARTS); if it did, lookups past
        // the last listed start would still be right, by running the clock.
        if (timeline.passStartCount == TIMELINE_PASS_STARTS) return;
        if (onTickBoundary && knownSpeed) startedAt[clock.speed] = timeline.passStartCount;
        timeline.passStarts[timeline.passStartCount++] = passStartHere(clock, sample);
        if (!runToPatternEnd(clock, &sample)) return;
    }
}

// The listed pass that holds `sample`, once a sample past the listed
// passes is mapped into the repeating round: its index, and the passes of
// the whole rounds before it.
struct ListedPass {
    int index;
    uint64_t roundsOfPasses;  // passes skipped by whole rounds
    uint64_t sample;          // `sample` moved into the listed passes
};

ListedPass listedPassOf(const SongTimeline& timeline, uint64_t sample) {
    ListedPass found{0, 0, sample};
    const int count = timeline.passStartCount;
    if (timeline.repeatFrom >= 0 && timeline.roundSamples > 0) {
        const uint64_t roundStart = timeline.passStarts[timeline.repeatFrom].sample;
        if (sample >= roundStart + timeline.roundSamples) {
            const uint64_t rounds = (sample - roundStart) / timeline.roundSamples;
            found.sample = sample - rounds * timeline.roundSamples;
            found.roundsOfPasses = rounds * timeline.roundPasses;
        }
    }
    int low = 0;
    int high = count - 1;  // the last start at or before the sample, by halves
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (timeline.passStarts[middle].sample <= found.sample) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    found.index = low;
    return found;
}

}  // namespace

SongTimeline* makeSongTimeline(const Song& song) {
    SongTimeline* timeline = new (std::nothrow) SongTimeline;
    if (timeline == nullptr) return nullptr;
    timeline->loaded = song;
    timeline->firstPass = firstPassTiming(song);
    Song clock = song;
    listPassStarts(*timeline, clock);
    return timeline;
}

void releaseSongTimeline(const SongTimeline* timeline) { delete timeline; }

StreamEnd streamEndOf(const SongTimeline& timeline, uint64_t passes, uint64_t limit) {
    if (passes == 0) {
        const PassTiming& first = timeline.firstPass;
        if (first.clockStops) return StreamEnd{STREAM_ENDS_WHERE_CLOCK_STOPS, first.clockStopsAt, first.passesBeforeStop};
        return StreamEnd{STREAM_NEVER_ENDS, 0, 0};
    }
    const SongLength length = lengthOfPasses(timeline.loaded, passes, limit);
    switch (length.kind) {
        case LENGTH_ENDS: return StreamEnd{STREAM_ENDS_AFTER_PASSES, length.samples, length.passesEnded};
        case LENGTH_CLOCK_STOPS: return StreamEnd{STREAM_ENDS_WHERE_CLOCK_STOPS, length.clockStopsAt, length.passesEnded};
        case LENGTH_BEYOND_LIMIT: break;
    }
    return StreamEnd{STREAM_ENDS_PAST_LIMIT, 0, length.passesEnded};
}

bool passStartOf(const SongTimeline& timeline, uint64_t pass, uint64_t limit, uint64_t* start) {
    if (pass <= 1) {
        *start = 0;
        return true;
    }
    const SongLength before = lengthOfPasses(timeline.loaded, pass - 1, limit);
    if (before.kind != LENGTH_ENDS) return false;
    *start = before.samples;
    return true;
}

TimelinePoint timelinePointAt(const SongTimeline& timeline, uint64_t sample) {
    const ListedPass listed = listedPassOf(timeline, sample);
    const PassStartClock& start = timeline.passStarts[listed.index];
    // The voices of this copy move too, harmlessly: only the clock is read.
    Song clock = timeline.loaded;
    setClockTo(clock, start);
    uint64_t pass = listed.roundsOfPasses + static_cast<uint64_t>(listed.index) + 1;
    uint64_t at = start.sample;
    while (at < listed.sample && !clockStopped(clock)) {
        const ClockSpan span = runClockTick(clock, listed.sample - at);
        at += span.samples;
        if (span.patternEnded) pass += 1;
    }
    return TimelinePoint{clock.row, pass};
}
