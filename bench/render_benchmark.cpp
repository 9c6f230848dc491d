// The renderer on a dense song (bench/dense_song.txt, or the text form given
// with --song=PATH): every channel busy, every effect, every waveform, the
// Bass on its default sine, drums. Reports the time per sample and how many
// times faster than real time it renders. The other options are Google
// Benchmark's (--help).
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
#include "tools/common/pattern_text.h"

namespace {

constexpr int DECODE_BLOCK = 576;  // the decode thread's block

// The song's text form: --song=PATH, else bench/dense_song.txt.
std::string songText = PLK_DENSE_SONG_TEXT;

// The dense song, parsed from its text through the song stream, as the
// player would load it from a file.
Song* loadDenseSong() {
    std::ifstream file(songText, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    Pattern pattern;
    PatternTextError error;
    if (!file || !parsePattern(text.str(), &pattern, &error)) {
        std::fprintf(stderr, "render_benchmark: cannot read a song text from %s\n", songText.c_str());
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
        for (int i = 0; i < DECODE_BLOCK; ++i) block[i] = toPcm16(renderSample(*playerRenderState(song.player), &done));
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

// The core's clock while it runs this thread: a chain of dependent integer
// additions, one per cycle on every x86-64 core, timed (a virtual machine
// may count no cycles itself). core_ghz: cycles per nanosecond, to turn the
// times above into cycles.
void BM_CoreClock(benchmark::State& state) {
#if defined(__x86_64__) && defined(__GNUC__)
    constexpr int ADDS = 10000;
    uint64_t chain = 0;
    int64_t adds = 0;
    for (auto _ : state) {
        asm volatile(".rept 10000\n\taddq $1, %0\n\t.endr" : "+r"(chain));
        adds += ADDS;
    }
    benchmark::DoNotOptimize(chain);
    state.counters["core_ghz"] = benchmark::Counter(static_cast<double>(adds) / 1e9, benchmark::Counter::kIsRate);
#else
    state.SkipWithError("no calibration loop for this processor");
#endif
}
BENCHMARK(BM_CoreClock);

// Takes --song=PATH out of the arguments before Google Benchmark reads them.
int main(int argc, char** argv) {
    const std::string prefix = "--song=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::printf("usage: render_benchmark [--song=TEXT] [Google Benchmark options]\n"
                        "  --song=TEXT  the song's text form (plk dump), default %s\n\n",
                        PLK_DENSE_SONG_TEXT);
        }
        if (argument.compare(0, prefix.size(), prefix) == 0) {
            songText = argument.substr(prefix.size());
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
