// The renderer on a dense song (bench/dense_song.txt): every channel busy,
// every effect, every waveform, the Bass on its default sine, drums. Reports
// the time per sample and how many times faster than real time it renders.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output_format.h"
#include "engine/player.h"
#include "engine/renderer.h"
#include "engine/sample_conversion.h"
#include "song/song_stream.h"
#include "song/song_writer.h"
#include "tools/plk/pattern_text.h"

namespace {

constexpr int DECODE_BLOCK = 576;  // the decode thread's block

// The dense song, parsed from its text through the song stream, as the
// player would load it from a file.
Song* loadDenseSong() {
    std::ifstream file(PLK_DENSE_SONG_TEXT, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    Pattern pattern;
    PatternTextError error;
    if (!file || !parsePattern(text.str(), &pattern, &error)) {
        std::fprintf(stderr, "render_benchmark: cannot read %s\n", PLK_DENSE_SONG_TEXT);
        return nullptr;
    }
    const std::vector<uint8_t> stream = encodeSongStream(pattern);
    return parseSongStream(stream.data(), static_cast<int>(stream.size()));
}

// A fresh player of the dense song for each benchmark, looping.
struct DenseSong {
    explicit DenseSong(benchmark::State& state) : player(createPlayer(loadDenseSong())) {
        if (player == nullptr) state.SkipWithError("no dense song");
    }
    ~DenseSong() { releasePlayer(player); }
    bool ok() const { return player != nullptr; }
    Player* player;
};

// items_per_second counts the samples of all threads together; the two
// counters below are one thread's (averaged over the threads), so that a
// benchmark on several threads reads as one player's rate.
void reportRates(benchmark::State& state, int64_t samples) {
    state.SetItemsProcessed(samples);
    // Shown as a time ("12.3ns"): time per sample.
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate |
                                                             benchmark::Counter::kAvgThreads |
                                                             benchmark::Counter::kInvert);
    // Seconds of audio per second ("2.3k/s": 2300 times real time).
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(samples) / SAMPLE_RATE,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}

// One renderSample call per sample, converted as the decode thread does.
void BM_RenderSample(benchmark::State& state) {
    DenseSong song(state);
    if (!song.ok()) return;
    std::vector<int16_t> block(DECODE_BLOCK);
    int32_t done = 0;
    int64_t samples = 0;
    for (auto _ : state) {
        for (int i = 0; i < DECODE_BLOCK; ++i) block[i] = toPcm16(renderSample(song.player->render, &done));
        benchmark::DoNotOptimize(block.data());
        samples += DECODE_BLOCK;
    }
    reportRates(state, samples);
}
BENCHMARK(BM_RenderSample);

// renderPlayer (the block renderer) in blocks of the given size (576: the
// decode thread's).
void BM_RenderBlock(benchmark::State& state) {
    DenseSong song(state);
    if (!song.ok()) return;
    const int blockSize = static_cast<int>(state.range(0));
    std::vector<int16_t> block(blockSize);
    int64_t samples = 0;
    for (auto _ : state) {
        renderPlayer(song.player, block.data(), blockSize);
        benchmark::DoNotOptimize(block.data());
        samples += blockSize;
    }
    reportRates(state, samples);
}
BENCHMARK(BM_RenderBlock)->Arg(DECODE_BLOCK)->Arg(16384);

// Players on threads of their own, each with its own dense song: with no
// state shared but the drum bank, each should render as fast as one alone.
// per_sample and x_real_time are one player's (items_per_second: all
// players' together); real time, since that is what a listener waits on.
void BM_PlayersSideBySide(benchmark::State& state) {
    DenseSong song(state);
    if (!song.ok()) return;
    std::vector<int16_t> block(16384);
    int64_t samples = 0;
    for (auto _ : state) {
        renderPlayer(song.player, block.data(), static_cast<int>(block.size()));
        benchmark::DoNotOptimize(block.data());
        samples += static_cast<int64_t>(block.size());
    }
    reportRates(state, samples);
}
BENCHMARK(BM_PlayersSideBySide)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
