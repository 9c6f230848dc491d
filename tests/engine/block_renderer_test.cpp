// The block renderer against renderSample and the plain reference, sample
// for sample over whole songs in blocks of awkward sizes, with each of its
// sine loops; its fast sines' error bound; and the samples it must
// recompute exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/block_renderer.h"
#include "engine/fast_sine.h"
#include "engine/fast_sine_fma.h"
#include "engine/renderer.h"
#include "engine/sample_bank.h"
#include "engine/sample_conversion.h"
#include "engine/synth_voice.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/random_songs.h"
#include "tests/engine/reference_renderer.h"

namespace {

constexpr double TWO_PI = 2.0 * 3.141592653589793;
// Block sizes taken in turn, so that blocks end anywhere within a tick and
// spans cross tick boundaries at every offset.
const int BLOCK_SIZES[] = {1, 7, 576, 881, 882, 883, 5000, 576, 7, 883};

struct ThreeWayStats {
    int64_t samples = 0;
    int64_t nonZero = 0;
    int ends = 0;
};

// Renders `start` in blocks with renderBlock, and sample by sample with
// renderSample and with the reference, all from the same mute flags
// (toggled between blocks), and stops at the first difference in a sample
// or in the end flag of a block.
ThreeWayStats expectSameInBlocks(RenderRun& run, const Song& start, int64_t samples, int muteToggles, std::mt19937& rng) {
    SongPtr blocks = copySong(start);
    SongPtr single = copySong(start);
    SongPtr reference = copySong(start);
    std::uniform_int_distribution<int> anyChannel(0, CHANNEL_COUNT - 1);
    // The toggles spread over the whole render (blocks average 970 samples).
    const int64_t blocksPerToggle = samples / 970 / (muteToggles + 1) + 1;
    ThreeWayStats stats;
    std::vector<int16_t> block(5000);
    for (size_t b = 0; stats.samples < samples; ++b) {
        const int size = static_cast<int>(std::min<int64_t>(BLOCK_SIZES[b % 10], samples - stats.samples));
        if (muteToggles > 0 && static_cast<int64_t>(b) % blocksPerToggle == blocksPerToggle - 1) {
            auto& flag = run.settings.mute[anyChannel(rng)];
            flag.store(flag.load() ^ 1);
        }
        int32_t blockDone = 0;
        int32_t singleDone = 0;
        int32_t referenceDone = 0;
        run.state.song = blocks.get();
        renderBlock(run.state, block.data(), size, &blockDone);
        run.state.song = single.get();
        for (int i = 0; i < size; ++i) {
            const int16_t one = toPcm16(renderSample(run.state, &singleDone));
            const int16_t plain = toPcm16(referenceRenderSample(*reference, run.settings, &referenceDone));
            if (block[i] != one || block[i] != plain) {
                ADD_FAILURE() << "sample " << stats.samples + i << " (block " << b << " of " << size << ", at " << i
                              << "): block " << block[i] << ", renderSample " << one << ", reference " << plain;
                return stats;
            }
            if (block[i] != 0) stats.nonZero += 1;
        }
        if (blockDone != singleDone || blockDone != referenceDone) {
            ADD_FAILURE() << "block " << b << ": end flag " << blockDone << ", renderSample " << singleDone
                          << ", reference " << referenceDone;
            return stats;
        }
        stats.ends += blockDone;
        stats.samples += size;
    }
    expectSameSongState(*blocks, *single);
    expectSameSongState(*blocks, *reference);
    return stats;
}

// The vector loops a case renders with: the portable ones every processor
// runs, or the AVX2 or AVX-512 ones where this processor has them.
const char* loopsName(VectorLoops loops) {
    return loops == AVX512_LOOPS ? "avx512" : loops == AVX2_LOOPS ? "avx2" : "portable";
}

// Selects the loops for the test's lifetime.
class LoopsChoice {
public:
    explicit LoopsChoice(VectorLoops loops) { useVectorLoops(loops); }
    ~LoopsChoice() { resetVectorLoopsChoice(); }
    LoopsChoice(const LoopsChoice&) = delete;
    LoopsChoice& operator=(const LoopsChoice&) = delete;
};

class BlockRendererMatches : public RendererTest,
                             public ::testing::WithParamInterface<std::tuple<SongShape, VectorLoops>> {};

TEST_P(BlockRendererMatches, RenderSampleAndTheReference) {
    const SongShape& shape = std::get<0>(GetParam());
    const VectorLoops loops = std::get<1>(GetParam());
    if (loops > vectorLoopsSupported()) GTEST_SKIP() << "this processor lacks the " << loopsName(loops) << " loops";
    LoopsChoice choice(loops);
    std::mt19937 rng(shape.seed);
    SongPtr song = randomSong(shape, rng);
    settings.playOnce.store(1);
    const uint64_t recomputedBefore = state.samplesRecomputed;
    ThreeWayStats stats;
    if (shape.fullDrumBank) {
        FullDrumBank bank(rng);
        stats = expectSameInBlocks(*this, *song, shapeSamples(shape), shape.muteToggles, rng);
    } else {
        loadDrumSamples(nullptr);
        stats = expectSameInBlocks(*this, *song, shapeSamples(shape), shape.muteToggles, rng);
    }
    std::printf("%s: %lld samples, %lld not zero, %d blocks with an end, %llu recomputed exactly\n", shape.name,
                static_cast<long long>(stats.samples), static_cast<long long>(stats.nonZero), stats.ends,
                static_cast<unsigned long long>(state.samplesRecomputed - recomputedBefore));
    EXPECT_GT(stats.nonZero, stats.samples / 4);
}

const SongShape SHAPES[] = {
    {"default_speed", 21, 0, 0, 0, false, 3, 0, false},
    {"speed_1", 22, 1, 0, 0, false, 5, 0, false},
    {"speed_15", 23, 15, 0, 0, false, 2, 0, false},
    {"speed_changes_and_breaks", 24, 3, 8, 5, false, 6, 0, false},
    {"clock_stopped", 25, 2, 0, 0, true, 1, 0, false},
    {"clock_stopped_at_speed_15", 26, 15, 0, 0, true, 1, 0, false},
    {"mutes_toggled", 27, 4, 2, 1, false, 4, 60, false},
    {"drums_on_every_key", 28, 2, 3, 2, false, 6, 20, true},
    {"full_bank_speed_15", 29, 15, 0, 1, false, 1, 10, true},
};

INSTANTIATE_TEST_SUITE_P(RandomSongs, BlockRendererMatches,
                         ::testing::Combine(::testing::ValuesIn(SHAPES),
                                            ::testing::Values(PORTABLE_LOOPS, AVX2_LOOPS, AVX512_LOOPS)),
                         [](const ::testing::TestParamInfo<std::tuple<SongShape, VectorLoops>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    loopsName(std::get<1>(info.param)) + "_loops";
                         });

// renderBlockToPatternEnd stops right after the sample at which renderSample
// raises the end flag, and renders the whole block when there is no end.
TEST_F(RendererTest, BlockToPatternEndStopsAfterTheEndingSample) {
    std::mt19937 rng(31);
    const SongShape shape = {"ends", 31, 1, 0, 6, false, 6, 0, false};
    SongPtr song = randomSong(shape, rng);
    SongPtr single = copySong(*song);
    loadDrumSamples(nullptr);
    settings.playOnce.store(1);
    std::vector<int16_t> block(5000);
    int ends = 0;
    int64_t position = 0;
    for (size_t b = 0; position < shapeSamples(shape); ++b) {
        const int size = BLOCK_SIZES[b % 10];
        state.song = song.get();
        bool patternEnded = false;
        const int rendered = renderBlockToPatternEnd(state, block.data(), size, &patternEnded);
        // Play-once is set, so every pattern end is an end of the stream.
        const int32_t blockDone = patternEnded ? 1 : 0;
        state.song = single.get();
        int32_t singleDone = 0;
        int expected = size;
        for (int i = 0; i < size; ++i) {
            ASSERT_EQ(block[i], toPcm16(renderSample(state, &singleDone))) << "sample " << position + i;
            if (singleDone != 0) {
                expected = i + 1;
                break;
            }
        }
        ASSERT_EQ(rendered, expected) << "block " << b;
        ASSERT_EQ(blockDone, singleDone) << "block " << b;
        ends += blockDone;
        position += rendered;
    }
    expectSameSongState(*song, *single);
    EXPECT_GE(ends, 6);
}

TEST_F(RendererTest, EmptyBlockTouchesNothing) {
    int16_t sample = 123;
    int32_t done = 0;
    bool patternEnded = false;
    renderBlock(state, &sample, 0, &done);
    EXPECT_EQ(renderBlockToPatternEnd(state, &sample, 0, &patternEnded), 0);
    EXPECT_EQ(sample, 123);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(patternEnded);
}

// A fast sine's value at each phase, by its level loop at the unit scale.
using SineValues = std::vector<double> (*)(const std::vector<double>& phases);

std::vector<double> portableSineValues(const std::vector<double>& phases) {
    std::vector<double> values(phases.size());
    for (size_t i = 0; i < phases.size(); ++i) values[i] = fast_sine::sinTwoPi(phases[i]);
    return values;
}

// The loop adds v * 1.0 * 8191 to a mix of 0; dividing by 8191 gives v back
// within an ulp, far below the bound.
std::vector<double> fmaSineValues(const std::vector<double>& phases) {
    std::vector<double> mix(phases.size(), 0.0);
    addFmaSineLevels(phases.data(), 1.0, static_cast<int>(phases.size()), false, mix.data());
    for (double& level : mix) level /= VOICE_AMPLITUDE;
    return mix;
}

// A dense grid over the period, the points where the reflections meet and
// their neighbours, and random phases: in odd-sized runs, so that the
// four-wide loop's remainder is covered too.
std::vector<double> testPhases() {
    std::vector<double> phases;
    const int GRID = 1 << 23;
    for (int i = 0; i < GRID; ++i) phases.push_back((i + 0.5) / GRID);
    const double edges[] = {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875};
    for (double edge : edges) {
        double p = edge;
        for (int k = 0; k < 64; ++k) p = std::nextafter(p, 0.0);
        for (int k = 0; k < 128 && p < 1.0; ++k, p = std::nextafter(p, 1.0)) {
            if (p >= 0.0) phases.push_back(p);
        }
    }
    double p = 1.0;
    for (int k = 0; k < 64; ++k) phases.push_back(p = std::nextafter(p, 0.0));
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> anyPhase(0.0, 1.0);
    for (int i = 0; i < 4000001; ++i) phases.push_back(anyPhase(rng));
    return phases;
}

struct SineCase {
    const char* name;
    SineValues values;
    VectorLoops loops;  // the loops that compute the values
    double largestAllowed;  // the bound the block renderer's margin assumes, or tighter
};

// The portable sine keeps a tenth of its bound; the FMA loop's remainder
// nearly reaches 0.61 of its own at phase 1/4, four or eight phases at a time.
const SineCase SINE_CASES[] = {
    {"portable", portableSineValues, PORTABLE_LOOPS, fast_sine::ERROR_BOUND / 10},
    {"fma four wide", fmaSineValues, AVX2_LOOPS, FMA_SINE_ERROR_BOUND * 0.62},
    {"fma eight wide", fmaSineValues, AVX512_LOOPS, FMA_SINE_ERROR_BOUND * 0.62},
};

// The bound the block renderer's correction relies on, measured.
TEST(FastSine, StaysWithinItsErrorBound) {
    const std::vector<double> phases = testPhases();
    for (const SineCase& sine : SINE_CASES) {
        if (sine.loops > vectorLoopsSupported()) {
            std::printf("%s: skipped, this processor lacks the %s loops\n", sine.name, loopsName(sine.loops));
            continue;
        }
        LoopsChoice choice(sine.loops);
        const std::vector<double> values = sine.values(phases);
        double largest = 0.0;
        double where = 0.0;
        for (size_t i = 0; i < phases.size(); ++i) {
            const double error = std::fabs(values[i] - std::sin(TWO_PI * phases[i]));
            if (!(error <= largest)) {
                largest = error;
                where = phases[i];
            }
        }
        std::printf("%s: largest error %.3g at phase %.17g\n", sine.name, largest, where);
        EXPECT_LT(largest, sine.largestAllowed) << sine.name;
        const std::vector<double> zeros = sine.values({0.0, 0.5});
        EXPECT_EQ(zeros[0], 0.0) << sine.name;
        EXPECT_EQ(zeros[1], 0.0) << sine.name;
    }
}

// Each lane of the eight-wide loop computes what the four-wide one does, so
// the two give the same bits, the remainders of odd-sized runs included.
TEST(FastSine, EightWideLoopGivesTheFourWideValues) {
    if (vectorLoopsSupported() < AVX512_LOOPS) GTEST_SKIP() << "this processor lacks AVX-512";
    const std::vector<double> phases = testPhases();
    std::vector<double> four;
    std::vector<double> eight;
    {
        LoopsChoice choice(AVX2_LOOPS);
        four = fmaSineValues(phases);
    }
    {
        LoopsChoice choice(AVX512_LOOPS);
        eight = fmaSineValues(phases);
    }
    ASSERT_EQ(four.size(), eight.size());
    EXPECT_EQ(std::memcmp(four.data(), eight.data(), four.size() * sizeof(double)), 0);
}

// Samples whose mix lies on or near an integer: the fast mix cannot settle
// them, and the block renderer gives them toPcm16 of the exact mix.
class UncertainSamples : public RendererTest {
protected:
    // Renders in blocks and sample by sample; returns the samples recomputed.
    uint64_t expectSameAsRenderSample(SongPtr& song, int64_t samples) {
        SongPtr single = copySong(*song);
        const uint64_t before = state.samplesRecomputed;
        std::vector<int16_t> block(883);
        int32_t done = 0;
        int64_t position = 0;
        for (size_t b = 0; position < samples; ++b) {
            const int size = BLOCK_SIZES[b % 10] % 884;
            state.song = song.get();
            renderBlock(state, block.data(), size, &done);
            state.song = single.get();
            for (int i = 0; i < size; ++i) {
                const int16_t want = toPcm16(renderSample(state, &done));
                if (block[i] != want) {
                    ADD_FAILURE() << "sample " << position + i << ": block " << block[i] << ", renderSample " << want;
                    return state.samplesRecomputed - before;
                }
            }
            position += size;
        }
        expectSameSongState(*song, *single);
        return state.samplesRecomputed - before;
    }
};

TEST_F(UncertainSamples, EmptySongIsExactZeros) {
    // Every voice plays at volume 0; the Bass plays its default sine.
    SongPtr song = newSong();
    SongPtr single = copySong(*song);
    state.song = song.get();
    std::vector<int16_t> block(patternSamples(7));
    int32_t done = 0;
    renderBlock(state, block.data(), static_cast<int>(block.size()), &done);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(expectSameAsRenderSample(song, patternSamples(7)), 0u);
}

TEST_F(UncertainSamples, DrumOverSilentSinesLandsOnIntegers) {
    // A quarter of a drum sample is a whole number whenever the sample is a
    // multiple of 4; the sines at volume 0 leave the mix exactly there.
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 5, 0, -1, 0});
    setStep(*song, CHANNEL_B, 0, {'Q', 5, 0, '4', 0x88});
    setStep(*song, CHANNEL_DRUMS, 0, {'Z', 0, 255, -1, 0});
    setStep(*song, CHANNEL_DRUMS, 16, {'B', 0, 255, -1, 0});
    setStep(*song, CHANNEL_DRUMS, 32, {'Q', 0, 255, -1, 0});
    loadDrumSamples(nullptr);
    EXPECT_GT(expectSameAsRenderSample(song, patternSamples(7)), 1000u);
}

TEST_F(UncertainSamples, SineCrossingIntegersAtFullVolume) {
    // Sines at full volume pass through every integer of their range again
    // and again; those within the margin of one are recomputed, with
    // either sine loop.
    for (VectorLoops loops : {PORTABLE_LOOPS, AVX2_LOOPS, AVX512_LOOPS}) {
        if (loops > vectorLoopsSupported()) continue;
        LoopsChoice choice(loops);
        SongPtr song = newSong();
        setStep(*song, CHANNEL_A, 0, {'Z', 5, 255, -1, 0});
        setStep(*song, CHANNEL_B, 0, {'P', 5, 255, '0', 0x37});
        setStep(*song, CHANNEL_BASS, 0, {'z', 0, 255, '4', 0xF8});
        for (int r = 0; r < ROWS_PER_PATTERN; r += 4) setStep(*song, CHANNEL_DRUMS, r, {'Z', 0, 255, -1, 0});
        loadDrumSamples(nullptr);
        EXPECT_GT(expectSameAsRenderSample(song, patternSamples(7) * 2), 0u) << loopsName(loops);
    }
}

TEST_F(UncertainSamples, MixFarOutsideTheSampleRange) {
    // A volume no song file can give (a state set from outside): the mix
    // leaves the 32-bit range, which the conversion turns into 0.
    SongPtr song = newSong();
    setStep(*song, CHANNEL_A, 0, {'Z', 0, 255, -1, 0});
    setStep(*song, CHANNEL_BASS, 0, {'Z', 0, 255, -1, 0});
    state.song = song.get();
    int32_t done = 0;
    for (int n = 0; n < 3; ++n) renderSample(state, &done);
    song->channels[CHANNEL_A].volume = 2000000000;
    song->channels[CHANNEL_BASS].volume = -3000;
    EXPECT_GT(expectSameAsRenderSample(song, SAMPLES_PER_TICK * 3), 0u);
}

}  // namespace
