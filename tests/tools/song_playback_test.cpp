// plk play's record of a playback: which sample and row the listener hears
// while the device still holds a queue, and where a song ends.
#include <gtest/gtest.h>

#include <vector>

#include "engine/player.h"
#include "engine/song_length.h"
#include "tests/support/fixtures.h"
#include "tools/plk/song_playback.h"

namespace {

constexpr int TICK = SAMPLES_PER_TICK;

// Speed 2 and a "D" on row 15: rows of 1764 samples, passes of 16 rows.
Song* shortSong() {
    Song* song = createSong();
    song->channels[CHANNEL_A].steps[0] = makeStep('Z', 1, 0xA0);
    song->channels[CHANNEL_B].steps[4] = makeStep('Q', 2, 0x60);
    song->channels[CHANNEL_DRUMS].steps[0] = makeStep(0, 0, NO_VOLUME, 'F', 2);
    song->channels[CHANNEL_DRUMS].steps[15] = makeStep(0, 0, NO_VOLUME, 'D', 0);
    return song;
}
constexpr uint64_t ROW = 2 * TICK;
constexpr uint64_t PASS = 16 * ROW;

// Speed 1, then speed 0 on row 6: from there a row passes every sample, so
// several passes end within one tick before the clock stops.
Song* quickPassesSong() {
    Song* song = createSong();
    song->channels[CHANNEL_A].steps[0] = makeStep('Z', 1, 0xA0);
    song->channels[CHANNEL_DRUMS].steps[0] = makeStep(0, 0, NO_VOLUME, 'F', 1);
    song->channels[CHANNEL_DRUMS].steps[6] = makeStep(0, 0, NO_VOLUME, 'F', 0);
    return song;
}

// Renders the playback to its end (or `limit` samples) in device-sized
// pieces, counting the samples "written" to a device.
std::vector<int16_t> playAll(SongPlayback* playback, uint64_t limit) {
    std::vector<int16_t> out;
    int16_t piece[4096];
    while (out.size() < limit) {
        const int n = renderPlayback(playback, piece, 1000, out.size());
        if (n == 0) break;
        out.insert(out.end(), piece, piece + n);
    }
    return out;
}

std::vector<int16_t> plainRender(Song* song, uint64_t count) {
    Player* player = createPlayer(song);
    std::vector<int16_t> out(count);
    renderPlayer(player, out.data(), static_cast<int>(count));
    releasePlayer(player);
    return out;
}

TEST(SongPlayback, HeardSampleAndRowLagByTheQueue) {
    SongPlayback playback = startPlayback(createPlayer(shortSong()), 0);
    const std::vector<int16_t> written = playAll(&playback, 3 * PASS + 5000);
    const uint64_t total = written.size();
    // From the longest queue down, as time passes.
    for (uint64_t queued : {uint64_t{40000}, uint64_t{2205}, ROW + 1, ROW, uint64_t{441}, uint64_t{1}, uint64_t{0}}) {
        const uint64_t heard = total - queued;
        const HeardPoint point = heardPoint(&playback, heard);
        EXPECT_EQ(point.position, heard) << "queued " << queued;
        // The row and pass of the sample sounding (the last one rendered
        // once the queue is empty).
        const uint64_t sounding = heard < total ? heard : total - 1;
        EXPECT_EQ(point.row, static_cast<int32_t>(sounding % PASS / ROW)) << "queued " << queued;
        EXPECT_EQ(point.pass, sounding / PASS + 1) << "queued " << queued;
    }
    releasePlayback(&playback);
}

TEST(SongPlayback, AfterASeekTheQueueStillPlaysTheOldPlace) {
    SongPlayback playback = startPlayback(createPlayer(shortSong()), 0);
    int16_t piece[TICK];
    uint64_t written = 0;
    while (written < 40 * TICK) written += static_cast<uint64_t>(renderPlayback(&playback, piece, TICK, written));
    const uint64_t target = 5 * PASS + 3 * ROW + 100;
    const uint64_t seekAt = written;
    ASSERT_EQ(seekPlayback(&playback, target, seekAt), SEEK_DONE);
    for (int i = 0; i < 4; ++i) written += static_cast<uint64_t>(renderPlayback(&playback, piece, TICK, written));

    const HeardPoint before = heardPoint(&playback, seekAt - 300);
    EXPECT_EQ(before.position, seekAt - 300);
    EXPECT_EQ(before.pass, 2u);
    const HeardPoint after = heardPoint(&playback, seekAt + 1000);
    EXPECT_EQ(after.position, target + 1000);
    EXPECT_EQ(after.row, static_cast<int32_t>((target + 1000) % PASS / ROW));
    EXPECT_EQ(after.pass, 6u);
    releasePlayback(&playback);
}

TEST(SongPlayback, EndsWhereTheRenderEnds) {
    struct Case {
        const char* name;
        Song* (*song)();
        uint64_t passes;
    };
    const Case cases[] = {
        {"one pass", shortSong, 1},
        {"three passes", shortSong, 3},
        {"passes shorter than a tick", quickPassesSong, 3},
        {"the clock stops before the last pass", quickPassesSong, 100},
    };
    for (const Case& c : cases) {
        Song* song = c.song();
        const SongLength length = lengthOfPasses(*song, c.passes, 1u << 30);
        const uint64_t end = length.kind == LENGTH_CLOCK_STOPS ? length.clockStopsAt : length.samples;
        SongPlayback playback = startPlayback(createPlayer(song), c.passes);
        const std::vector<int16_t> played = playAll(&playback, 1u << 24);
        EXPECT_EQ(played.size(), end) << c.name;
        EXPECT_TRUE(playbackEnded(playback)) << c.name;
        EXPECT_EQ(played, plainRender(c.song(), end)) << c.name;
        releasePlayback(&playback);
    }
}

TEST(SongPlayback, SeekAtOrPastTheEndIsRefused) {
    SongPlayback playback = startPlayback(createPlayer(shortSong()), 2);
    EXPECT_EQ(seekPlayback(&playback, 2 * PASS, 0), SEEK_PAST_END);
    EXPECT_EQ(seekPlayback(&playback, SEEK_LIMIT_SAMPLES + 1, 0), SEEK_PAST_END);
    EXPECT_EQ(seekPlayback(&playback, 2 * PASS - 1, 0), SEEK_DONE);
    EXPECT_EQ(playAll(&playback, PASS).size(), 1u);
    releasePlayback(&playback);
}

// A song that loops is not sent past a day of sound: the seek would
// render all of it first. The player stays where it was.
TEST(SongPlayback, SeekPastTheLimitIsRefused) {
    SongPlayback playback = startPlayback(createPlayer(shortSong()), 0);
    for (uint64_t target : {SEEK_LIMIT_SAMPLES + 1, uint64_t{1} << 53, UINT64_MAX}) {
        EXPECT_EQ(seekPlayback(&playback, target, 0), SEEK_TOO_FAR) << target;
        EXPECT_EQ(playerPosition(playback.player), 0u) << target;
        EXPECT_FALSE(playback.targetPending) << target;
    }
    releasePlayback(&playback);
}

// Keys pressed faster than the queue plays move from the last target; once
// the device plays the target, from what is heard.
TEST(SongPlayback, SeeksMoveFromTheTargetUntilItIsHeard) {
    SongPlayback playback = startPlayback(createPlayer(shortSong()), 0);
    int16_t piece[TICK];
    uint64_t written = 0;
    while (written < 10 * TICK) written += static_cast<uint64_t>(renderPlayback(&playback, piece, TICK, written));
    const uint64_t heard = written - 3 * TICK;
    EXPECT_EQ(seekOrigin(&playback, heard).position, heard);
    const uint64_t target = 2 * PASS + 5 * ROW + 7;
    ASSERT_EQ(seekPlayback(&playback, target, written), SEEK_DONE);
    const uint64_t seekAt = written;
    for (uint64_t stillQueued : {heard, seekAt - 1, seekAt}) {
        const HeardPoint origin = seekOrigin(&playback, stillQueued);
        EXPECT_EQ(origin.position, target) << stillQueued;
        EXPECT_EQ(origin.row, 5) << stillQueued;
        EXPECT_EQ(origin.pass, 3u) << stillQueued;
    }
    for (int i = 0; i < 4; ++i) written += static_cast<uint64_t>(renderPlayback(&playback, piece, TICK, written));
    EXPECT_EQ(seekOrigin(&playback, seekAt + 500).position, target + 500);
    // Once heard, the target is forgotten: the queue alone says where it is.
    EXPECT_FALSE(playback.targetPending);
    releasePlayback(&playback);
}

TEST(SongPlayback, PlayOnceEndsWithThePassBeingPlayed) {
    SongPlayback playback = startPlayback(createPlayer(shortSong()), 0);
    int16_t piece[TICK];
    uint64_t written = 0;
    while (written < 2 * PASS + 5 * ROW) written += static_cast<uint64_t>(renderPlayback(&playback, piece, TICK, written));
    togglePlayOnce(&playback, 3);
    std::vector<int16_t> rest = playAll(&playback, 10 * PASS);
    EXPECT_EQ(written + rest.size(), 3 * PASS);
    togglePlayOnce(&playback, 3);  // loop again: the song goes on
    EXPECT_FALSE(playbackEnded(playback));
    EXPECT_GT(renderPlayback(&playback, piece, TICK, 3 * PASS), 0);
    releasePlayback(&playback);
}

// A song of many days is still known to end, and where, before it plays: a
// seek inside its first day goes, one past it is refused as too far, not
// taken for its end.
TEST(SongPlayback, TheEndOfAWeekLongSongIsKnownAtOnce) {
    constexpr uint64_t PASSES = 1000000;  // some 7.4 days
    SongPlayback playback = startPlayback(createPlayer(shortSong()), PASSES);
    uint64_t end = 0;
    ASSERT_TRUE(playbackEnd(playback, &end));
    EXPECT_EQ(end, PASSES * PASS);
    uint64_t start = 0;
    ASSERT_TRUE(passStart(playback, PASSES, &start));
    EXPECT_EQ(start, (PASSES - 1) * PASS);
    EXPECT_EQ(seekPlayback(&playback, SEEK_LIMIT_SAMPLES + 1, 0), SEEK_TOO_FAR);
    EXPECT_EQ(seekPlayback(&playback, 3 * PASS + 1, 0), SEEK_DONE);
    releasePlayback(&playback);
}

TEST(SongPlayback, PassStartsAreThePassEnds) {
    SongPlayback playback = startPlayback(createPlayer(shortSong()), 0);
    for (uint64_t pass = 1; pass <= 5; ++pass) {
        uint64_t start = 0;
        ASSERT_TRUE(passStart(playback, pass, &start));
        EXPECT_EQ(start, (pass - 1) * PASS);
    }
    releasePlayback(&playback);
}

}  // namespace
