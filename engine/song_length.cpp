// A song's length from its clock alone. The rows are latched as the
// renderer latches them (startRow on a copy of the song, which also moves
// its voices, harmlessly), and the clock moves a tick at a time the way the
// block renderer moves it: within a tick only its last sample can move a
// row, except on the tick that set speed 0, whose every sample moves one.
#include "engine/song_length.h"

#include <memory>

#include "engine/row.h"
#include "engine/song_clock.h"

namespace {

// What the clock did over one span of samples.
struct SpanEvents {
    uint64_t samples;    // run, up to and including the first pattern end
    bool patternEnded;
    bool atBreak;        // the end came from a "D" row
    int endedRow;        // the row that was playing when it ended
};

// Runs the clock from a tick boundary (or from a sample inside the stopping
// tick) to the end of the tick, stopping right after a pattern end.
SpanEvents runTick(Song& clock) {
    if (clock.sampleInTick == 0 && clock.tick == 0) startRow(clock);
    int length = SAMPLES_PER_TICK - clock.sampleInTick;
    if (length < 1 || length > SAMPLES_PER_TICK) length = 1;
    int i = 0;
    if (clock.tick != clock.speed && clock.row != ROWS_PER_PATTERN) {
        clock.sampleInTick += length - 1;
        i = length - 1;
    }
    for (; i < length; ++i) {
        const int row = clock.row;
        const bool atBreak = clock.breakFlag == 1;
        if (advanceClock(clock)) return SpanEvents{static_cast<uint64_t>(i) + 1, true, atBreak, row};
    }
    return SpanEvents{static_cast<uint64_t>(length), false, false, 0};
}

// The clock of a song as it was loaded, on the heap: a song is some 5 KB.
std::unique_ptr<Song> clockOf(const Song& song) {
    std::unique_ptr<Song> clock(new Song(song));
    return clock;
}

}  // namespace

SongLength lengthOfPasses(const Song& song, uint64_t passes, uint64_t limit) {
    if (passes == 0) return SongLength{LENGTH_ENDS, 0, 0, 0};
    std::unique_ptr<Song> clock = clockOf(song);
    uint64_t sample = 0;
    uint64_t ends = 0;
    for (;;) {
        if (clockStopped(*clock)) return SongLength{LENGTH_CLOCK_STOPS, 0, ends, sample};
        if (sample > limit) return SongLength{LENGTH_BEYOND_LIMIT, 0, ends, 0};
        const SpanEvents span = runTick(*clock);
        sample += span.samples;
        if (!span.patternEnded) continue;
        if (sample > limit) return SongLength{LENGTH_BEYOND_LIMIT, 0, ends, 0};
        ends += 1;
        if (ends == passes) return SongLength{LENGTH_ENDS, sample, ends, 0};
    }
}

PassTiming firstPassTiming(const Song& song) {
    // The clock can only stop in a pass that latches an "F" with speed 0,
    // and every pass latches the rows of the first: looking past the first
    // pass until the stop or the end of the second is enough.
    constexpr uint64_t PASSES_LOOKED_AT = 2;
    std::unique_ptr<Song> clock = clockOf(song);
    PassTiming timing{PASS_CLOCK_STOPS, -1, 0, false, 0, 0};
    uint64_t sample = 0;
    uint64_t ends = 0;
    for (;;) {
        if (clockStopped(*clock)) {
            timing.clockStops = true;
            timing.clockStopsAt = sample;
            timing.passesBeforeStop = ends;
            if (ends == 0) timing.samples = sample;
            return timing;
        }
        const SpanEvents span = runTick(*clock);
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
