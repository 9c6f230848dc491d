// The settings flags are written on the host's window thread while the
// decode thread renders. Built with ThreadSanitizer, this run must show no
// data race between the two.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "engine/renderer.h"
#include "engine/sample_bank.h"
#include "song/song.h"
#include "tests/support/render_fixture.h"

namespace {

constexpr int64_t SAMPLES_PER_PATTERN_AT_SPEED_1 = int64_t{ROWS_PER_PATTERN} * SAMPLES_PER_TICK;

// Every channel busy on every row at speed 1, so each pattern wrap (where
// play-once is read) comes after 56448 samples and the drums play often.
Song* busySong() {
    Song* song = createSong();
    if (song == nullptr) return nullptr;
    const int32_t keys[] = {'Z', 'B', 'Q', 'C'};
    const int32_t effects[] = {'0', '1', '4', 'A', 'C', '3'};
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        for (int r = 0; r < ROWS_PER_PATTERN; ++r) {
            Step& st = song->channels[c].steps[r];
            st.key = r % 2 == 0 ? keys[(r / 2 + c) % 4] : 0;
            st.instrument = (r + c) % 6;
            st.volume = 128 + r;
            st.effect = effects[(r + c) % 6];
            st.param = 0x21 + r;
        }
    }
    song->channels[CHANNEL_A].steps[0].effect = 'F';
    song->channels[CHANNEL_A].steps[0].param = 0x01;
    return song;
}

}  // namespace

TEST(ThreadSafety, RenderingWhileAnotherThreadFlipsMutesAndPlayOnce) {
    loadDrumSamples(nullptr);
    RenderRun run;
    run.playOwned(busySong());
    ASSERT_NE(run.owned, nullptr);

    // Like the decode thread's kill flag: written by one thread, polled by
    // the renderer between samples.
    std::atomic<int32_t> stopWord{0};
    std::atomic<int64_t> samplesRendered{0};
    std::atomic<int32_t> allFinite{1};
    int32_t done = 0;

    std::thread decodeThread([&] {
        int64_t n = 0;
        while (stopWord.load() == 0) {
            double mix = renderSample(run.state, &done);
            if (!std::isfinite(mix)) allFinite.store(0);
            samplesRendered.store(++n, std::memory_order_relaxed);
        }
    });

    // Flip until the renderer has passed three pattern wraps, so the writes
    // overlap both the per-sample mute reads and the play-once reads.
    int64_t flips = 0;
    while (samplesRendered.load(std::memory_order_relaxed) < 3 * SAMPLES_PER_PATTERN_AT_SPEED_1) {
        int channel = static_cast<int>(flips % CHANNEL_COUNT);
        run.settings.mute[channel].store(run.settings.mute[channel].load() == 0 ? 1 : 0);
        run.settings.playOnce.store(static_cast<int32_t>((flips / 3) % 2));
        ++flips;
    }
    stopWord.store(1);
    decodeThread.join();

    EXPECT_GT(flips, 0);
    EXPECT_EQ(allFinite.load(), 1);
    EXPECT_TRUE(done == 0 || done == 1);
}
