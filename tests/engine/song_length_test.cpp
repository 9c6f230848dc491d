// The song's length for any number of passes and any limit against a count
// of every sample: the length skips the passes that repeat, and must still
// give exactly the answer the full count gives, at every limit around every
// pattern end and clock stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/row.h"
#include "engine/song_clock.h"
#include "engine/song_length.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/random_songs.h"

namespace {

constexpr uint64_t TWO_TO_53 = uint64_t{1} << 53;

// The clock run one sample at a time, with the limit looked at where the
// length looks at it: at every tick's end and every pattern end. Every
// pattern end's sample is kept in *ends when asked for.
SongLength countEverySample(const Song& start, uint64_t passes, uint64_t limit,
                            std::vector<uint64_t>* endSamples = nullptr) {
    if (passes == 0) return SongLength{LENGTH_ENDS, 0, 0, 0};
    SongPtr clock = copySong(start);
    uint64_t sample = 0;
    uint64_t ends = 0;
    for (;;) {
        if (clockStopped(*clock)) return SongLength{LENGTH_CLOCK_STOPS, 0, ends, sample};
        if (sample > limit) return SongLength{LENGTH_BEYOND_LIMIT, 0, ends, 0};
        bool ended = false;
        do {
            if (clock->tick == 0 && clock->sampleInTick == 0) startRow(*clock);
            ended = advanceClock(*clock);
            sample += 1;
        } while (!ended && clock->sampleInTick != 0);
        if (!ended) continue;
        if (sample > limit) return SongLength{LENGTH_BEYOND_LIMIT, 0, ends, 0};
        ends += 1;
        if (endSamples != nullptr) endSamples->push_back(sample);
        if (ends == passes) return SongLength{LENGTH_ENDS, sample, ends, 0};
    }
}

void expectSameLength(const SongLength& got, const SongLength& want) {
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.samples, want.samples);
    EXPECT_EQ(got.passesEnded, want.passesEnded);
    EXPECT_EQ(got.clockStopsAt, want.clockStopsAt);
}

// Limits on both sides of every pattern end and of the clock's stop, a few
// anywhere, and none at all.
std::vector<uint64_t> limitsAround(const std::vector<uint64_t>& ends, const SongLength& all, std::mt19937& rng) {
    std::vector<uint64_t> limits = {0, 1, UINT64_MAX};
    std::vector<uint64_t> marks = ends;
    if (all.kind == LENGTH_CLOCK_STOPS) {
        marks.push_back(all.clockStopsAt);
        marks.push_back(all.clockStopsAt - SAMPLES_PER_TICK);
    }
    for (uint64_t mark : marks) {
        for (uint64_t offset : {uint64_t{0}, uint64_t{1}, uint64_t{SAMPLES_PER_TICK}}) {
            limits.push_back(mark + offset);
            if (mark >= offset) limits.push_back(mark - offset);
        }
    }
    const uint64_t last = marks.empty() ? 1 : marks.back();
    for (int i = 0; i < 2; ++i) limits.push_back(std::uniform_int_distribution<uint64_t>(0, last)(rng));
    return limits;
}

// Every pass count up to one past what is counted, and counts no full
// count could reach, against every limit. One count to the limit answers
// them all: a count of N passes is the same count until its N-th end.
void expectLengthsOfTheFullCount(const Song& song, std::mt19937& rng) {
    constexpr uint64_t PASSES_COUNTED = 3;
    std::vector<uint64_t> ends;
    const SongLength all = countEverySample(song, PASSES_COUNTED, UINT64_MAX, &ends);
    for (uint64_t passes = 1; passes <= PASSES_COUNTED + 1; ++passes) {
        SCOPED_TRACE(testing::Message() << passes << " passes, no limit");
        expectSameLength(lengthOfPasses(song, passes, UINT64_MAX), countEverySample(song, passes, UINT64_MAX));
    }
    for (uint64_t limit : limitsAround(ends, all, rng)) {
        if (limit == UINT64_MAX) continue;
        std::vector<uint64_t> endsWithin;
        const SongLength endless = countEverySample(song, UINT64_MAX, limit, &endsWithin);
        for (uint64_t passes : {uint64_t{1}, uint64_t{2}, PASSES_COUNTED, PASSES_COUNTED + 1, TWO_TO_53, UINT64_MAX}) {
            SCOPED_TRACE(testing::Message() << passes << " passes, limit " << limit);
            const SongLength want = passes <= endsWithin.size()
                                        ? SongLength{LENGTH_ENDS, endsWithin[passes - 1], passes, 0}
                                        : endless;
            expectSameLength(lengthOfPasses(song, passes, limit), want);
        }
    }
}

const SongShape RANDOM_SHAPES[] = {
    {"default_speed", 51, 0, 0, 0, false, 1, 0, false},
    {"speed_1_with_breaks", 52, 1, 0, 6, false, 1, 0, false},
    {"speed_changes_later_in_the_pass", 53, 0, 5, 0, false, 1, 0, false},
    {"speed_changes_and_breaks", 54, 0, 8, 5, false, 1, 0, false},
    {"clock_stopped_at_row_40", 55, 3, 0, 0, true, 1, 0, false},
    {"clock_stopped_after_changes", 56, 0, 6, 2, true, 1, 0, false},
};

class SongLengthOfAnyPassesTest : public RendererTest {};

TEST_F(SongLengthOfAnyPassesTest, RandomSongsGiveTheFullCountsAnswers) {
    for (const SongShape& shape : RANDOM_SHAPES) {
        for (uint32_t variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE(testing::Message() << shape.name << " variant " << variant);
            std::mt19937 rng(shape.seed * 131 + variant);
            SongPtr song = randomSong(shape, rng);
            expectLengthsOfTheFullCount(*song, rng);
        }
    }
}

struct EdgeSong {
    const char* name;
    int speedRow;       // the row of an "F", or -1
    int32_t speed;
    int breakRow;       // the row of a "D", or -1
};

// The shortest pass (one tick), a first pass slower than the rest, a speed
// set on the last row, the clock stopped at once, on the last row (the
// stopping tick ends many passes) and after a break.
const EdgeSong EDGE_SONGS[] = {
    {"plain", -1, 0, -1},
    {"one_tick_passes", 0, 1, 0},
    {"faster_after_the_first_pass", 10, 2, -1},
    {"speed_set_on_the_last_row", 63, 15, -1},
    {"clock_stops_at_once", 0, 0, -1},
    {"clock_stops_on_the_last_row", 63, 0, -1},
    {"break_before_the_clock_stops", 30, 0, 12},
};

TEST_F(SongLengthOfAnyPassesTest, EdgeSongsGiveTheFullCountsAnswers) {
    for (const EdgeSong& edge : EDGE_SONGS) {
        SCOPED_TRACE(edge.name);
        SongPtr song = newSong();
        if (edge.speedRow >= 0) setStep(*song, CHANNEL_B, edge.speedRow, {0, 0, 255, 'F', edge.speed});
        if (edge.breakRow >= 0) setStep(*song, CHANNEL_DRUMS, edge.breakRow, {0, 0, 255, 'D', 0});
        std::mt19937 rng(7);
        expectLengthsOfTheFullCount(*song, rng);
    }
}

// Passes of one length end at whole multiples of it, however many are
// asked for: the limits a web page or a player may pass answer at once.
TEST_F(SongLengthOfAnyPassesTest, HugeCountsAnswerFromTheRepeatingPass) {
    SongPtr song = newSong();
    const uint64_t pass = static_cast<uint64_t>(patternSamples(INITIAL_SPEED));
    const SongLength beyond = lengthOfPasses(*song, TWO_TO_53, TWO_TO_53);
    EXPECT_EQ(beyond.kind, LENGTH_BEYOND_LIMIT);
    EXPECT_EQ(beyond.passesEnded, TWO_TO_53 / pass);
    const uint64_t passes = UINT64_MAX / pass;
    const SongLength most = lengthOfPasses(*song, passes, UINT64_MAX);
    EXPECT_EQ(most.kind, LENGTH_ENDS);
    EXPECT_EQ(most.samples, passes * pass);
    // One more would end past 2^64 samples, past any limit.
    const SongLength past = lengthOfPasses(*song, passes + 1, UINT64_MAX);
    EXPECT_EQ(past.kind, LENGTH_BEYOND_LIMIT);
    EXPECT_EQ(past.passesEnded, passes);
    EXPECT_EQ(lengthOfPasses(*song, UINT64_MAX, UINT64_MAX).kind, LENGTH_BEYOND_LIMIT);
}

}  // namespace
