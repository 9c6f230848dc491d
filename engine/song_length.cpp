// A song's length from its clock alone. The rows are latched as the
// renderer latches them (startRow on a copy of the song, which also moves
// its voices, harmlessly), and the clock moves a tick at a time the way the
// block renderer moves it: within a tick only its last sample can move a
// row, except on the tick that set speed 0, whose every sample moves one.
//
// Any number of passes costs the same: what the clock does after a pattern
// end that falls on a tick boundary depends on the speed alone (row, tick
// and break flag are then 0, the rows never change), so once a pass starts
// at a speed an earlier one started at, the passes between repeat for ever
// and whole rounds of them are added at once. Only the rounds that end
// before the last pass and within the limit are skipped; the rest is
// counted as before, so every answer is the one counting all of it gives.
#include "engine/song_length.h"

#include <memory>

#include "engine/row.h"
#include "engine/song_clock.h"

namespace {

// The clock of a song as it was loaded, on the heap: a song is some 5 KB.
std::unique_ptr<Song> clockOf(const Song& song) {
    std::unique_ptr<Song> clock(new Song(song));
    return clock;
}

// Where each speed last started a pass, to find the round that repeats.
struct PassStarts {
    static constexpr int SPEEDS = 16;  // "F" sets 0..15
    bool seen[SPEEDS];
    uint64_t sample[SPEEDS];
    uint64_t ends[SPEEDS];
};

// Called right after a pattern end (that is not the last one asked for):
// adds the whole rounds of repeating passes that still end before pass
// `passes` and no later than `limit`.
void skipRepeatingRounds(const Song& clock, uint64_t passes, uint64_t limit, PassStarts* starts, uint64_t* sample,
                         uint64_t* ends) {
    if (clock.sampleInTick != 0 || clock.tick != 0 || clock.speed < 0 || clock.speed >= PassStarts::SPEEDS) return;
    const int speed = clock.speed;
    if (!starts->seen[speed]) {
        starts->seen[speed] = true;
        starts->sample[speed] = *sample;
        starts->ends[speed] = *ends;
        return;
    }
    const uint64_t roundSamples = *sample - starts->sample[speed];
    const uint64_t roundEnds = *ends - starts->ends[speed];
    uint64_t rounds = (passes - 1 - *ends) / roundEnds;
    const uint64_t roundsInLimit = (limit - *sample) / roundSamples;
    if (roundsInLimit < rounds) rounds = roundsInLimit;
    *sample += rounds * roundSamples;
    *ends += rounds * roundEnds;
    starts->sample[speed] = *sample;
    starts->ends[speed] = *ends;
}

}  // namespace

ClockSpan runClockTick(Song& clock, uint64_t most) {
    if (clock.sampleInTick == 0 && clock.tick == 0) startRow(clock);
    int full = SAMPLES_PER_TICK - clock.sampleInTick;
    if (full < 1 || full > SAMPLES_PER_TICK) full = 1;
    const int length = most < static_cast<uint64_t>(full) ? static_cast<int>(most) : full;
    int i = 0;
    if (clock.tick != clock.speed && clock.row != ROWS_PER_PATTERN) {
        // Only the tick's last sample can move the row here.
        if (length < full) {
            clock.sampleInTick += length;
            return ClockSpan{static_cast<uint64_t>(length), false, false, 0};
        }
        clock.sampleInTick += length - 1;
        i = length - 1;
    }
    for (; i < length; ++i) {
        const int row = clock.row;
        const bool atBreak = clock.breakFlag == 1;
        if (advanceClock(clock)) return ClockSpan{static_cast<uint64_t>(i) + 1, true, atBreak, row};
    }
    return ClockSpan{static_cast<uint64_t>(length), false, false, 0};
}

SongLength lengthOfPasses(const Song& song, uint64_t passes, uint64_t limit) {
    if (passes == 0) return SongLength{LENGTH_ENDS, 0, 0, 0};
    std::unique_ptr<Song> clock = clockOf(song);
    PassStarts starts{};
    uint64_t sample = 0;
    uint64_t ends = 0;
    for (;;) {
        if (clockStopped(*clock)) return SongLength{LENGTH_CLOCK_STOPS, 0, ends, sample};
        if (sample > limit) return SongLength{LENGTH_BEYOND_LIMIT, 0, ends, 0};
        const ClockSpan span = runClockTick(*clock, UINT64_MAX);
        // Past 2^64 samples is past any limit.
        if (span.samples > UINT64_MAX - sample) return SongLength{LENGTH_BEYOND_LIMIT, 0, ends, 0};
        sample += span.samples;
        if (!span.patternEnded) continue;
        if (sample > limit) return SongLength{LENGTH_BEYOND_LIMIT, 0, ends, 0};
        ends += 1;
        if (ends == passes) return SongLength{LENGTH_ENDS, sample, ends, 0};
        skipRepeatingRounds(*clock, passes, limit, &starts, &sample, &ends);
    }
}

PassTiming firstPassTiming(const Song& song) {
    // The clock can only stop in a pass that latches an "F" with speed 0,
    // and every pass latches the rows of the first: looking past the first
    // pass until the stop or the end of the second is enough.
    constexpr uint64_t PASSES_LOOKED_AT = 2;
    std::unique_ptr<Song> clock = clockOf(song);
    PassTiming timing{PASS_ENDS_AFTER_LAST_ROW, -1, 0, false, 0, 0};
    uint64_t sample = 0;
    uint64_t ends = 0;
    for (;;) {
        if (clockStopped(*clock)) {
            timing.clockStops = true;
            timing.clockStopsAt = sample;
            timing.passesBeforeStop = ends;
            return timing;
        }
        const ClockSpan span = runClockTick(*clock, UINT64_MAX);
        sample += span.samples;
        if (!span.patternEnded) continue;
        ends += 1;
        if (ends == 1) {
            timing.ending = span.atBreak ? PASS_ENDS_AT_BREAK : PASS_ENDS_AFTER_LAST_ROW;
            timing.breakRow = span.atBreak ? span.endedRow : -1;
            timing.samples = sample;
        }
        if (ends >= PASSES_LOOKED_AT && clock->speed != 0) return timing;
    }
}
