// The song's timeline against what a player renders: the row and pass it
// gives for a sample must be the player's own after rendering that many
// samples, near the start and far into the repeating passes; the ends of
// streams and the starts of passes must be those of the song's length.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/player.h"
#include "engine/song_length.h"
#include "engine/song_timeline.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/random_songs.h"

namespace {

// Checks a song's timeline against two references: the player's own row and pattern-end count, and
// the lengths that song_length computes. Each song comes from shapedSong, which seeds the
// generator from the shape, so the tests meet the same songs on each run. Timelines and players
// are held in smart pointers whose deleters call the engine's release functions, so a test that
// leaves early on a failed ASSERT still frees them.
struct TimelineDeleter {
    void operator()(const SongTimeline* timeline) const { releaseSongTimeline(timeline); }
};
using TimelinePtr = std::unique_ptr<const SongTimeline, TimelineDeleter>;

struct PlayerDeleter {
    void operator()(Player* player) const { releasePlayer(player); }
};
using PlayerPtr = std::unique_ptr<Player, PlayerDeleter>;

// The sweeps run over the whole table, but the thread test takes its song by index:
// TIMELINE_SHAPES[2] is "speed_changes_and_breaks". A row inserted above that one changes which
// song the threads read.
const SongShape TIMELINE_SHAPES[] = {
    {"default_speed", 61, 0, 0, 0, false, 1, 0, false},
    {"speed_1", 62, 1, 0, 0, false, 1, 0, false},
    {"speed_changes_and_breaks", 63, 3, 8, 5, false, 1, 0, false},
    {"many_breaks", 64, 2, 4, 12, false, 1, 0, false},
    {"clock_stopped_at_row_40", 65, 2, 0, 0, true, 1, 0, false},
    // Breaks after the stopping row: passes of a few samples inside its tick.
    {"clock_stopped_with_breaks", 66, 1, 3, 20, true, 1, 0, false},
};

// Passes are counted from 1 and the player counts pattern ends from 0, hence the + 1: before the
// first pattern end the player says 0 and the timeline must say 1.
void expectPlayerAt(const SongTimeline& timeline, const Player* player, const char* what) {
    const uint64_t position = playerPosition(player);
    const TimelinePoint point = timelinePointAt(timeline, position);
    EXPECT_EQ(point.row, playerRow(player)) << what << " at sample " << position;
    EXPECT_EQ(point.pass, playerPatternEnds(player) + 1) << what << " at sample " << position;
}

// A shape's song and its timeline.
struct ShapedSong {
    // Members are destroyed in reverse order, so the timeline goes before the song it was made
    // from.
    SongPtr song;
    TimelinePtr timeline;
};

ShapedSong shapedSong(const SongShape& shape) {
    std::mt19937 rng(shape.seed);
    ShapedSong shaped{randomSong(shape, rng), nullptr};
    shaped.timeline.reset(makeSongTimeline(*shaped.song));
    // An ASSERT cannot be used in a function that returns a value, so a missing timeline is only
    // recorded here and the callers assert on it before they dereference it.
    EXPECT_NE(shaped.timeline, nullptr);
    return shaped;
}

class SongTimelineTest : public RendererTest {};

TEST_F(SongTimelineTest, RowAndPassAreThePlayersAtEverySampleRendered) {
    for (const SongShape& shape : TIMELINE_SHAPES) {
        const ShapedSong shaped = shapedSong(shape);
        ASSERT_NE(shaped.timeline, nullptr);
        const SongTimeline* timeline = shaped.timeline.get();
        // The player gets its own copy of the song, given up by release(), and shaped.song stays
        // with the timeline.
        PlayerPtr player(createPlayer(copySong(*shaped.song).release()));
        std::mt19937 rng(shape.seed);
        ASSERT_NE(player, nullptr);
        // Blocks of 1 to 3000 samples make the checks fall at irregular places inside ticks and
        // rows; the buffer below must hold the largest block.
        std::uniform_int_distribution<int> size(1, 3000);
        std::vector<int16_t> out(3000);
        // Three passes at speed 15 are some 2.5 million samples; past them
        // the answers come from the repeating round.
        expectPlayerAt(*timeline, player.get(), shape.name);
        while (playerPosition(player.get()) < 600000) {
            renderPlayer(player.get(), out.data(), size(rng));
            expectPlayerAt(*timeline, player.get(), shape.name);
        }
        // Seeks reach samples that would take long to render. 2000000 and 2000001 are neighbours,
        // so an answer that is one sample off near a boundary has a chance to show.
        for (uint64_t far : {1234567u, 2000000u, 2000001u, 3999999u}) {
            seekPlayer(player.get(), far);
            expectPlayerAt(*timeline, player.get(), shape.name);
        }
    }
}

TEST_F(SongTimelineTest, StreamEndsAreTheSongsLength) {
    for (const SongShape& shape : TIMELINE_SHAPES) {
        const ShapedSong shaped = shapedSong(shape);
        ASSERT_NE(shaped.timeline, nullptr);
        const Song* song = shaped.song.get();
        const SongTimeline* timeline = shaped.timeline.get();
        const PassTiming first = firstPassTiming(*song);
        for (uint64_t passes : {1u, 2u, 5u, 40u, 100000u}) {
            // The finite limit brings out the case where the passes asked for do not fit;
            // UINT64_MAX leaves the stream unbounded.
            for (uint64_t limit : {uint64_t{3000000}, UINT64_MAX}) {
                SCOPED_TRACE(testing::Message() << shape.name << ", " << passes << " passes to " << limit);
                const SongLength length = lengthOfPasses(*song, passes, limit);
                const StreamEnd end = streamEndOf(*timeline, passes, limit);
                EXPECT_EQ(end.passesEnded, length.passesEnded);
                switch (length.kind) {
                    case LENGTH_ENDS:
                        EXPECT_EQ(end.kind, STREAM_ENDS_AFTER_PASSES);
                        EXPECT_EQ(end.sample, length.samples);
                        break;
                    case LENGTH_CLOCK_STOPS:
                        EXPECT_EQ(end.kind, STREAM_ENDS_WHERE_CLOCK_STOPS);
                        EXPECT_EQ(end.sample, length.clockStopsAt);
                        break;
                    // Past the limit there is no end sample to compare, only the kind and the
                    // count of passes ended checked above.
                    case LENGTH_BEYOND_LIMIT: EXPECT_EQ(end.kind, STREAM_ENDS_PAST_LIMIT); break;
                }
                uint64_t start = 0;
                // Pass N + 1 starts where N passes end: with passes = 1 the start of pass 2 must
                // be the length of one pass. If the passes do not end within the limit, there is
                // no such start.
                const bool starts = passStartOf(*timeline, passes + 1, limit, &start);
                EXPECT_EQ(starts, length.kind == LENGTH_ENDS);
                if (starts) {
                    EXPECT_EQ(start, length.samples);
                }
            }
        }
        // For ever: only a stopping clock ends the stream.
        const StreamEnd forever = streamEndOf(*timeline, 0, UINT64_MAX);
        EXPECT_EQ(forever.kind, first.clockStops ? STREAM_ENDS_WHERE_CLOCK_STOPS : STREAM_NEVER_ENDS) << shape.name;
        if (first.clockStops) {
            EXPECT_EQ(forever.sample, first.clockStopsAt) << shape.name;
        }
        EXPECT_EQ(timeline->firstPass.samples, first.samples) << shape.name;
        // Starts at 1 so that the 0 expected below shows that the call wrote it. Pass 1 begins at
        // sample 0, which even a limit of 0 allows.
        uint64_t start = 1;
        EXPECT_TRUE(passStartOf(*timeline, 1, 0, &start));
        EXPECT_EQ(start, 0u);
    }
}

// A timeline is read-only: threads asking it at once get what one thread gets.
TEST_F(SongTimelineTest, ThreadsReadOneTimelineAtOnce) {
    const ShapedSong shaped = shapedSong(TIMELINE_SHAPES[2]);
    const SongTimeline* timeline = shaped.timeline.get();
    ASSERT_NE(timeline, nullptr);
    std::vector<TimelinePoint> alone;
    for (uint64_t s = 0; s < 2000000; s += 9973) alone.push_back(timelinePointAt(*timeline, s));
    // Sized before the threads start and never resized, so the reference each thread holds to its
    // own vector stays valid. The timeline is the only thing they share.
    std::vector<std::vector<TimelinePoint>> together(4);
    std::vector<std::thread> threads;
    for (auto& points : together) {
        threads.emplace_back([timeline, &points] {
            for (uint64_t s = 0; s < 2000000; s += 9973) points.push_back(timelinePointAt(*timeline, s));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& points : together) {
        // Asserted, because the loop below indexes both vectors by this size.
        ASSERT_EQ(points.size(), alone.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].row, alone[i].row);
            EXPECT_EQ(points[i].pass, alone[i].pass);
        }
    }
}

}  // namespace
