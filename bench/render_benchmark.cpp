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

#include "engine/block_renderer.h"
#include "engine/player_settings.h"
#include "engine/renderer.h"
#include "engine/sample_bank.h"
#include "engine/sample_conversion.h"
#include "song/song_file.h"
#include "song/song_stream.h"
#include "tools/plk/pattern_text.h"
#include "tools/plk/song_packer.h"

namespace {

constexpr double SAMPLE_RATE = 44100.0;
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

// A fresh dense song as the current song for each benchmark, looping.
struct DenseSong {
    explicit DenseSong(benchmark::State& state) {
        loadDrumSamples(nullptr);
        for (auto& flag : playerSettings.mute) flag.store(0);
        playerSettings.playOnce.store(0);
        currentSong = loadDenseSong();
        if (currentSong == nullptr) state.SkipWithError("no dense song");
    }
    ~DenseSong() {
        releaseSong(currentSong);
        currentSong = nullptr;
    }
    bool ok() const { return currentSong != nullptr; }
};

void reportRates(benchmark::State& state, int64_t samples) {
    state.SetItemsProcessed(samples);
    // Shown as a time ("12.3ns"): CPU time per sample.
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of CPU ("2.3k/s": 2300 times real time).
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(samples) / SAMPLE_RATE,
                                                       benchmark::Counter::kIsRate);
}

// One renderSample call per sample, converted as the decode thread does.
void BM_RenderSample(benchmark::State& state) {
    DenseSong song(state);
    if (!song.ok()) return;
    std::vector<int16_t> block(DECODE_BLOCK);
    int32_t done = 0;
    int64_t samples = 0;
    for (auto _ : state) {
        for (int i = 0; i < DECODE_BLOCK; ++i) block[i] = toPcm16(renderSample(&done));
        benchmark::DoNotOptimize(block.data());
        samples += DECODE_BLOCK;
    }
    reportRates(state, samples);
}
BENCHMARK(BM_RenderSample);

// renderBlock in blocks of the given size (576: the decode thread's).
void BM_RenderBlock(benchmark::State& state) {
    DenseSong song(state);
    if (!song.ok()) return;
    const int blockSize = static_cast<int>(state.range(0));
    std::vector<int16_t> block(blockSize);
    int32_t done = 0;
    int64_t samples = 0;
    for (auto _ : state) {
        renderBlock(block.data(), blockSize, &done);
        benchmark::DoNotOptimize(block.data());
        samples += blockSize;
    }
    reportRates(state, samples);
}
BENCHMARK(BM_RenderBlock)->Arg(DECODE_BLOCK)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
