// Players: the song's length from its clock against real renders, players
// side by side on threads against each alone, and what play-once, rewind
// and seek promise.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "engine/player.h"
#include "engine/song_clock.h"
#include "engine/song_length.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/random_songs.h"
#include "tests/engine/reference_renderer.h"
#include "tests/support/fixtures.h"

namespace {

// The pattern ends the plain reference renderer reaches in its first
// `maxPasses` passes, or before its clock stops, and the sample from which
// it stops, if it does.
struct RenderedEnds {
    std::vector<uint64_t> ends;  // samples up to and including each end
    bool clockStopped = false;
    // Holds a position only when clockStopped is true; otherwise it keeps its 0, which must not be
    // read as a stop at the first sample.
    uint64_t stoppedAt = 0;
};

// Renders a private copy one sample at a time and keeps nothing but the end flags. Play-once is
// set so that each pattern end raises the flag, yet the loop goes on rendering past it. It leaves
// only at `maxPasses` ends or at a stopped clock, so `maxPasses` bounds the work for a song that
// keeps playing.
RenderedEnds referenceEnds(const Song& start, int maxPasses) {
    SongPtr song = copySong(start);
    const PlayerSettings playOnce = {{0, 0, 0, 0}, 1};
    RenderedEnds rendered;
    for (uint64_t n = 0; static_cast<int>(rendered.ends.size()) < maxPasses; ++n) {
        // Asked before the sample is rendered, so stoppedAt is the number of samples rendered
        // while the clock still ran. An end recorded just before gives the same number, so
        // stoppedAt is never below the last entry of `ends`.
        if (clockStopped(*song)) {
            rendered.clockStopped = true;
            rendered.stoppedAt = n;
            break;
        }
        // Cleared for each sample, since a flag left raised would be counted as another end on the
        // next one.
        int32_t done = 0;
        referenceRenderSample(*song, playOnce, &done);
        // n counts from 0 and the ending sample belongs to its pass: an end raised at n = 99 makes
        // a length of 100 samples.
        if (done != 0) rendered.ends.push_back(n + 1);
    }
    return rendered;
}

const SongShape LENGTH_SHAPES[] = {
    {"default_speed", 41, 0, 0, 0, false, 1, 0, false},
    {"speed_1", 42, 1, 0, 0, false, 1, 0, false},
    {"speed_15", 43, 15, 0, 0, false, 1, 0, false},
    {"speed_changes_and_breaks", 44, 3, 8, 5, false, 1, 0, false},
    {"many_breaks", 45, 2, 4, 12, false, 1, 0, false},
    {"clock_stopped_at_row_40", 46, 2, 0, 0, true, 1, 0, false},
    {"clock_stopped_after_changes", 47, 5, 6, 2, true, 1, 0, false},
};

class SongLengthTest : public RendererTest {};

// Takes three random songs of each shape, finds their pattern ends by rendering, and holds
// lengthOfPasses and firstPassTiming to the same sample numbers. The limit is UINT64_MAX
// throughout, so that the limit plays no part here; StopsCountingAtTheLimit covers it.
TEST_F(SongLengthTest, AgreesWithTheRendererForOneToFourPasses) {
    for (const SongShape& shape : LENGTH_SHAPES) {
        for (uint32_t variant = 0; variant < 3; ++variant) {
            // Variants stay below 97, so no two songs share a seed: shape seed 41 gives 3977 to
            // 3979, and 42 starts at 4074.
            std::mt19937 rng(shape.seed * 97 + variant);
            SongPtr song = randomSong(shape, rng);
            // The tick that stops the clock ends the pattern many times over.
            const RenderedEnds rendered = referenceEnds(*song, shape.stopClockAtRow40 ? 40 : 4);
            // One pass more than the song ever ends is asked as well, so that the stopped-clock
            // answer is checked whatever the number of ends: after 6 ends the list becomes 1, 2,
            // 3, 4, 7.
            std::vector<uint64_t> asked = {1, 2, 3, 4};
            if (rendered.clockStopped) asked.push_back(rendered.ends.size() + 1);
            for (uint64_t passes : asked) {
                const SongLength length = lengthOfPasses(*song, passes, UINT64_MAX);
                SCOPED_TRACE(testing::Message() << shape.name << " variant " << variant << ", " << passes << " passes");
                // Passes count from 1 and `ends` from 0, so the length of one pass is ends[0].
                // Each entry is measured from the start of the song, not from the end of the
                // previous pass.
                if (passes <= rendered.ends.size()) {
                    EXPECT_EQ(length.kind, LENGTH_ENDS);
                    EXPECT_EQ(length.samples, rendered.ends[passes - 1]);
                } else {
                    // A song whose clock runs on was rendered for at least four ends and is asked
                    // for no more than four passes, so only a stopped clock can lead here.
                    ASSERT_TRUE(rendered.clockStopped);
                    EXPECT_EQ(length.kind, LENGTH_CLOCK_STOPS);
                    EXPECT_EQ(length.passesEnded, rendered.ends.size());
                    EXPECT_EQ(length.clockStopsAt, rendered.stoppedAt);
                }
            }
            const PassTiming timing = firstPassTiming(*song);
            // Fatal, because the next line reads ends[0].
            ASSERT_FALSE(rendered.ends.empty());
            EXPECT_EQ(timing.samples, rendered.ends[0]) << shape.name;
            // The render's flag covers all its passes, not just the first, so firstPassTiming has
            // to report a stopped clock even where the stop comes after the first pattern end.
            EXPECT_EQ(timing.clockStops, rendered.clockStopped) << shape.name;
            if (rendered.clockStopped) {
                EXPECT_EQ(timing.clockStopsAt, rendered.stoppedAt) << shape.name;
            }
        }
    }
}

TEST_F(SongLengthTest, SaysWhichRowEndsThePass) {
    SongPtr song = newSong();
    EXPECT_EQ(firstPassTiming(*song).ending, PASS_ENDS_AFTER_LAST_ROW);
    EXPECT_EQ(firstPassTiming(*song).samples, static_cast<uint64_t>(patternSamples(7)));
    // Two breaks on different channels, the later row on the lower-level check: the pass must end
    // at row 20, before row 30 is reached. The row with the break still plays in full, so the pass
    // is 21 rows long, which at speed 7 makes 147 ticks.
    setStep(*song, CHANNEL_BASS, 20, {0, 0, 255, 'D', 0});
    setStep(*song, CHANNEL_B, 30, {0, 0, 255, 'D', 0});
    const PassTiming timing = firstPassTiming(*song);
    EXPECT_EQ(timing.ending, PASS_ENDS_AT_BREAK);
    EXPECT_EQ(timing.breakRow, 20);
    EXPECT_EQ(timing.samples, static_cast<uint64_t>(patternSamples(7, 21)));
    EXPECT_FALSE(timing.clockStops);
}

TEST_F(SongLengthTest, StopsCountingAtTheLimit) {
    SongPtr song = newSong();
    const uint64_t pass = static_cast<uint64_t>(patternSamples(7));
    // The limit is inclusive: three passes fit a limit of exactly their length. One sample less
    // and the third no longer fits, which leaves two passes counted as ended.
    EXPECT_EQ(lengthOfPasses(*song, 3, 3 * pass).kind, LENGTH_ENDS);
    const SongLength cut = lengthOfPasses(*song, 3, 3 * pass - 1);
    EXPECT_EQ(cut.kind, LENGTH_BEYOND_LIMIT);
    EXPECT_EQ(cut.passesEnded, 2u);
    // A hundred million passes against a 4 GiB WAV: refused at once, not
    // after rendering or counting them all.
    EXPECT_EQ(lengthOfPasses(*song, 100000000, 2147483629).kind, LENGTH_BEYOND_LIMIT);
}

struct PlayerDeleter {
    // unique_ptr calls this only for a non-null pointer, so a PlayerPtr that holds nothing
    // releases nothing.
    void operator()(Player* player) const { releasePlayer(player); }
};
using PlayerPtr = std::unique_ptr<Player, PlayerDeleter>;

PlayerPtr playerOf(const Song& song) {
    // The player gets a copy, so one song can serve several players and still be compared with
    // them afterwards. release() gives up the copy's ownership, so from here on nothing in the
    // test frees it.
    PlayerPtr player(createPlayer(copySong(song).release()));
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
    // The caller therefore gets the null pointer after the failure is noted.
    EXPECT_NE(player, nullptr);
    return player;
}

// A render in blocks of changing sizes, with a mute flipped before some of
// them: the same schedule gives the same samples wherever it runs.
std::vector<int16_t> renderWithSchedule(Player* player, uint32_t seed, int blocks) {
    // All choices come from this one generator, so the order of the draws is part of the schedule:
    // a channel is drawn before the size in blocks 3, 10, 17 and so on. An extra draw would shift
    // every later size and mute.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> size(1, 5000);
    std::uniform_int_distribution<int> channel(0, CHANNEL_COUNT - 1);
    std::vector<int16_t> out;
    std::vector<int16_t> block;
    for (int b = 0; b < blocks; ++b) {
        if (b % 7 == 3) {
            const int c = channel(rng);
            setPlayerMute(player, c, !playerMuted(player, c));
        }
        block.resize(static_cast<size_t>(size(rng)));
        const RenderResult result = renderPlayer(player, block.data(), static_cast<int>(block.size()));
        // Only the samples reported as rendered are kept; a render may stop short of the block,
        // and what lies behind them is not output.
        out.insert(out.end(), block.begin(), block.begin() + result.samples);
    }
    return out;
}

// Each player is first rendered to the end with no other thread running, then all six run at once
// with the same songs and schedule seeds. State shared between players would show as a difference
// in the samples.
TEST_F(RendererTest, PlayersOnThreadsRenderWhatEachRendersAlone) {
    constexpr int PLAYERS = 6;
    constexpr int BLOCKS = 120;
    std::vector<SongPtr> songs;
    std::vector<std::vector<int16_t>> alone(PLAYERS);
    for (int p = 0; p < PLAYERS; ++p) {
        std::mt19937 rng(500 + p);
        // Speeds run 1, 3, 5, 7, 9, 11, and the fifth song stops its clock, so the threads are at
        // different kinds of work at the same time. The 0 is no seed in use: the generator above
        // is seeded with 500 + p.
        const SongShape shape = {"threads", 0, 1 + 2 * p, 3, 2, p == 4, 1, 0, false};
        songs.push_back(randomSong(shape, rng));
        PlayerPtr player = playerOf(*songs.back());
        alone[p] = renderWithSchedule(player.get(), 900 + p, BLOCKS);
    }
    std::vector<std::vector<int16_t>> together(PLAYERS);
    std::vector<PlayerPtr> players;
    for (int p = 0; p < PLAYERS; ++p) players.push_back(playerOf(*songs[p]));
    std::vector<std::thread> threads;
    for (int p = 0; p < PLAYERS; ++p) {
        // p is captured by value because the loop changes it while threads start. The rest is
        // captured by reference: `together` and `players` have their final size already, and each
        // thread touches only its own element, so no lock is needed.
        threads.emplace_back([&, p] { together[p] = renderWithSchedule(players[p].get(), 900 + p, BLOCKS); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int p = 0; p < PLAYERS; ++p) {
        // Keeps the comparison below from passing on two empty renders.
        ASSERT_FALSE(alone[p].empty());
        EXPECT_TRUE(together[p] == alone[p]) << "player " << p;
    }
}

// Mutes and play-once flipped from another thread while two players render:
// under ThreadSanitizer this must show no race (the flags are atomic words;
// the drum bank is only read).
TEST_F(RendererTest, FlagsChangeFromAnotherThreadWhilePlayersRender) {
    std::mt19937 rng(31);
    const SongShape shape = {"flags", 0, 1, 2, 1, false, 1, 0, false};
    SongPtr song = randomSong(shape, rng);
    PlayerPtr first = playerOf(*song);
    PlayerPtr second = playerOf(*song);
    std::atomic<bool> rendering{true};
    std::thread flipper([&] {
        // Runs until both renderers have been joined, so `rendering` must be cleared before the
        // flipper is joined; the other way round the join would wait forever.
        for (int n = 0; rendering.load(); ++n) {
            setPlayerMute(first.get(), n % CHANNEL_COUNT, n % 3 == 0);
            setPlayerMute(second.get(), (n + 1) % CHANNEL_COUNT, n % 2 == 0);
            setPlayerPlayOnce(second.get(), n % 5 == 0);
            std::this_thread::yield();
        }
    });
    auto renderMany = [](Player* player) {
        std::vector<int16_t> block(1000);
        for (int b = 0; b < 300; ++b) renderPlayer(player, block.data(), static_cast<int>(block.size()));
    };
    std::thread one(renderMany, first.get());
    std::thread two(renderMany, second.get());
    one.join();
    two.join();
    rendering.store(false);
    flipper.join();
    // 300 blocks of 1000 samples, whatever the mutes did. Only the first player is checked: the
    // second has play-once flipped and may finish early, at a point that depends on thread timing.
    EXPECT_EQ(playerPosition(first.get()), 300000u);
}

// Speed 1 and a "D" on row 9: passes of ten ticks.
SongPtr tenRowsAtSpeedOne() {
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 1, 255, 'F', 1});
    setStep(*song, CHANNEL_A, 9, {0, 0, 255, 'D', 0});
    return song;
}

TEST_F(RendererTest, PlayOnceEndsRightAfterThePatternEnd) {
    SongPtr song = tenRowsAtSpeedOne();
    PlayerPtr player = playerOf(*song);
    const int pass = SAMPLES_PER_TICK * 10;
    std::vector<int16_t> out(3 * pass);
    // Leaves the player 5 samples into its third pass, so that play-once is switched on in the
    // middle of a pass. It then takes effect at the next pattern end, pass - 5 samples on, though
    // a whole pass was asked for.
    RenderResult looping = renderPlayer(player.get(), out.data(), 2 * pass + 5);
    EXPECT_EQ(looping.samples, 2 * pass + 5);
    EXPECT_EQ(looping.patternEnds, 2);
    setPlayerPlayOnce(player.get(), true);
    const RenderResult once = renderPlayer(player.get(), out.data(), pass);
    EXPECT_EQ(once.samples, pass - 5);
    EXPECT_EQ(once.patternEnds, 1);
    EXPECT_TRUE(playerFinished(player.get()));
    EXPECT_EQ(renderPlayer(player.get(), out.data(), 100).samples, 0);
    // Nothing renders into nothing.
    rewindPlayer(player.get());
    // The rewind has taken the player off its finished end, so these zeros come from the count or
    // the null pointer and not from a song that is over.
    EXPECT_EQ(renderPlayer(player.get(), out.data(), 0).samples, 0);
    EXPECT_EQ(renderPlayer(player.get(), out.data(), -4).samples, 0);
    EXPECT_EQ(renderPlayer(nullptr, out.data(), 4).samples, 0);
    EXPECT_EQ(renderPlayer(player.get(), nullptr, 4).samples, 0);
}

TEST_F(RendererTest, SeekGivesTheSamplesOfARenderFromTheStart) {
    std::mt19937 rng(77);
    const SongShape shape = {"seek", 0, 2, 4, 2, false, 1, 0, false};
    SongPtr song = randomSong(shape, rng);
    PlayerPtr reference = playerOf(*song);
    // Mutes change the samples, so both players get the same one before they render anything;
    // otherwise the parts could not match the whole.
    setPlayerMute(reference.get(), CHANNEL_B, true);
    const int total = 400000;
    std::vector<int16_t> whole(total);
    ASSERT_EQ(renderPlayer(reference.get(), whole.data(), total).samples, total);

    PlayerPtr player = playerOf(*song);
    setPlayerMute(player.get(), CHANNEL_B, true);
    std::vector<int16_t> part(2000);
    // The order makes seeks go backward as well as forward. After 333333 and its 2000 samples the
    // player stands at 335333, so 333334 is a step back of 1999. The furthest part ends at 335334,
    // inside the 400000 samples of `whole`.
    for (uint64_t at : {150000u, 3u, 0u, 333333u, 333334u, 12345u}) {
        ASSERT_EQ(seekPlayer(player.get(), at), at);
        ASSERT_EQ(renderPlayer(player.get(), part.data(), 2000).samples, 2000);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + static_cast<long>(at))) << "seek to " << at;
    }
    // A play-once song finishes before a seek past its end.
    rewindPlayer(player.get());
    setPlayerPlayOnce(player.get(), true);
    // One pass is all a play-once song has, so the seek is expected to return this length instead
    // of the position asked for.
    const uint64_t end = lengthOfPasses(*song, 1, UINT64_MAX).samples;
    EXPECT_EQ(seekPlayer(player.get(), end + 100000), end);
    EXPECT_TRUE(playerFinished(player.get()));
}

// The host's acceptance rule against what the bytes hold: every rule plays
// whole data, and each refuses what it names, with the decode report given
// back either way.
TEST_F(RendererTest, MakePlayerAppliesTheHostsAcceptanceRule) {
    Pattern pattern = emptyPattern();
    pattern.steps[CHANNEL_A][0] = makeStep('Z', 1, 0xA0);
    const std::string packed = songText(pattern);
    // Half the text keeps enough to be recognised as a song but not the whole of it, which is the
    // damaged case; `none` has no song to find at all.
    const std::string cut = packed.substr(0, packed.size() / 2);
    const std::string none = "no song in here\n";
    struct Case {
        const char* name;
        // A reference, so the strings named in the table must outlive it; a temporary written into
        // a row would be gone before the loop reads it.
        const std::string& bytes;
        SongAcceptance acceptance;
        PlayerMaking outcome;
        SongDataState state;
    };
    const Case cases[] = {
        {"whole, any", packed, ACCEPT_ANY_SONG_DATA, PLAYER_MADE, SONG_DATA_INTACT},
        {"whole, refusing no song", packed, REFUSE_NO_SONG_DATA, PLAYER_MADE, SONG_DATA_INTACT},
        {"whole, refusing damage", packed, REFUSE_DAMAGED_SONG_DATA, PLAYER_MADE, SONG_DATA_INTACT},
        {"cut, any", cut, ACCEPT_ANY_SONG_DATA, PLAYER_MADE, SONG_DATA_DAMAGED},
        {"cut, refusing no song", cut, REFUSE_NO_SONG_DATA, PLAYER_MADE, SONG_DATA_DAMAGED},
        {"cut, refusing damage", cut, REFUSE_DAMAGED_SONG_DATA, PLAYER_REFUSED, SONG_DATA_DAMAGED},
        {"none, any", none, ACCEPT_ANY_SONG_DATA, PLAYER_MADE, SONG_DATA_NOT_FOUND},
        {"none, refusing no song", none, REFUSE_NO_SONG_DATA, PLAYER_REFUSED, SONG_DATA_NOT_FOUND},
        {"none, refusing damage", none, REFUSE_DAMAGED_SONG_DATA, PLAYER_REFUSED, SONG_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const MadePlayer made =
            makePlayer(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.acceptance);
        EXPECT_EQ(made.outcome, c.outcome) << c.name;
        EXPECT_EQ(made.report.state, c.state) << c.name;
        EXPECT_EQ(made.player != nullptr, c.outcome == PLAYER_MADE) << c.name;
        if (made.player != nullptr) {
            // The same samples as a player of the decoded song.
            Player* plain = createPlayerFromBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
            std::vector<int16_t> a(5000), b(5000);
            renderPlayer(made.player, a.data(), 5000);
            renderPlayer(plain, b.data(), 5000);
            EXPECT_TRUE(a == b) << c.name;
            EXPECT_TRUE(samePattern(patternOfSong(playerTimeline(made.player)->loaded),
                                    patternOfSong(playerTimeline(plain)->loaded)))
                << c.name;
            releasePlayer(plain);
        }
        // Reached for refused cases too, where the pointer is null.
        releasePlayer(made.player);
    }
    EXPECT_EQ(makePlayer(nullptr, 0, REFUSE_NO_SONG_DATA).outcome, PLAYER_REFUSED);
}

// What a player says of itself: where it is, which row and pass, and its
// timeline's pattern as loaded, also after a rewind; a null player reads as
// one at its start.
TEST_F(RendererTest, PlayerReadersFollowTheRender) {
    SongPtr song = tenRowsAtSpeedOne();
    PlayerPtr player = playerOf(*song);
    const int pass = SAMPLES_PER_TICK * 10;
    std::vector<int16_t> out(2 * pass);
    // One whole pass and three ticks. At speed 1 a row is one tick, so rows 0 to 2 of the second
    // pass are done and the next sample belongs to row 3. Play-once is off, so the pattern end is
    // counted without finishing the player.
    renderPlayer(player.get(), out.data(), pass + 3 * SAMPLES_PER_TICK);
    EXPECT_EQ(playerPosition(player.get()), static_cast<uint64_t>(pass + 3 * SAMPLES_PER_TICK));
    EXPECT_EQ(playerPatternEnds(player.get()), 1u);
    EXPECT_EQ(playerRow(player.get()), 3);
    EXPECT_EQ(playerSpeed(player.get()), 1);
    EXPECT_FALSE(playerFinished(player.get()));
    ASSERT_NE(playerTimeline(player.get()), nullptr);
    EXPECT_TRUE(samePattern(patternOfSong(playerTimeline(player.get())->loaded), patternOfSong(*song)));
    EXPECT_EQ(playerTimeline(player.get())->firstPass.samples, static_cast<uint64_t>(pass));
    rewindPlayer(player.get());
    EXPECT_EQ(playerPosition(player.get()), 0u);
    EXPECT_EQ(playerPatternEnds(player.get()), 0u);
    EXPECT_EQ(playerRow(player.get()), 0);
    EXPECT_EQ(playerPosition(nullptr), 0u);
    EXPECT_EQ(playerRow(nullptr), 0);
    EXPECT_FALSE(playerFinished(nullptr));
    EXPECT_EQ(playerTimeline(nullptr), nullptr);
}

}  // namespace
