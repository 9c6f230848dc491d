// The block renderer. Within a tick nothing but the phases, the drum position
// and the clock changes: pitch, volume, waveform (effect "C" depends on the
// tick alone), phase step and drum slot are fixed. So the samples up to the
// next tick boundary form a span that is computed one voice at a time in
// tight loops over the span, adding each voice's terms into the span's mix in
// the order renderSample adds them: A, B, Bass, then the drum.
//
// The sine is the one waveform that costs a library call per sample. The span
// loops use fast_sine's polynomial instead, and then make sure that this
// moved no output sample; see MIX_DELTA.
#include "engine/block_renderer.h"

#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "engine/drum_voice.h"
#include "engine/fast_sine.h"
#include "engine/fast_sine_fma.h"
#include "engine/row.h"
#include "engine/sample_conversion.h"
#include "engine/song_clock.h"
#include "engine/synth_voice.h"
#include "engine/tick_effects.h"
#include "engine/waveform_shapes.h"

namespace {

using waveform_shapes::SAWTOOTH;
using waveform_shapes::SINE;

// How far a mix with fast sines can lie from the exact mix. With every
// playing voice's volume within +-1024 (the volume slide's ceiling) the
// volume scale is below 4.02, so a voice's term v * scale * 8191 moves by at
// most 1e-12 * 4.02 * 8191 < 3.3e-8 when v moves by the fast sine's 1e-12,
// plus the rounding of its two products (ulps of 32940: < 1.5e-11). Three
// voices: < 1.0e-7. Every partial sum stays below 2^17, so each of the four
// additions can round the two mixes apart by one more ulp of 2^17 (2^-35):
// < 1.2e-10 together. In all below 1.1e-7; MIX_DELTA is nine times that. And
// m - MIX_DELTA and m + MIX_DELTA, rounded, stay outside m -+ 1.1e-7.
// Truncation is monotonic, so when both truncate to the same integer the
// exact mix truncates to it as well and the sample is certain.
constexpr double MIX_DELTA = 1e-6;
static_assert(fast_sine::ERROR_BOUND <= 1e-12, "MIX_DELTA assumes this bound");
// The same for the AVX2 and FMA loop's 1e-11: a voice's term moves by at
// most 1e-11 * 4.02 * 8191 < 3.3e-7, three voices < 9.9e-7, with the
// roundings as above < 1.0e-6; FMA_MIX_DELTA is ten times that, and
// m -+ FMA_MIX_DELTA, rounded (an ulp of m is at most 2^-22 here), stay
// outside m -+ 1.0e-6.
constexpr double FMA_MIX_DELTA = 1e-5;
static_assert(FMA_SINE_ERROR_BOUND <= 1e-11, "FMA_MIX_DELTA assumes this bound");
constexpr int32_t FAST_VOLUME_LIMIT = 1024;
// m -+ MIX_DELTA stay well inside the range a 32-bit integer can take.
constexpr double CERTAIN_LIMIT = 2147483000.0;

struct VoiceSpan {
    bool playing;      // not muted
    bool plainPhases;  // all the span's phases lie in [0, 1); see plainSteps
    bool fastSine;
    bool fmaSine;      // fastSine by the AVX2 and FMA loop
    int waveform;
    double scale;  // the volume scale
    double step;
};

struct DrumSpan {
    const int16_t* samples;  // from the drum position on
    int count;               // the span's first `count` samples have drum
};

// Samples up to the next tick boundary, at most `remaining`. song.tick moves
// only at the boundary: a tick equal to a speed other than 0 is reset after
// the very first sample, so such a state (which playback never leaves
// behind), like a sample count outside the tick, gets a span of one sample.
int spanLength(const Song& song, int remaining) {
    int length = 1;
    const int32_t position = song.sampleInTick;
    if (position >= 0 && position < SAMPLES_PER_TICK && !(song.tick == song.speed && song.tick != 0)) {
        length = SAMPLES_PER_TICK - position;
    }
    return length < remaining ? length : remaining;
}

void startTick(Song& song) {
    if (song.sampleInTick != 0) return;
    applyTickEffects(song);
    if (song.tick == 0) startRow(song);
}

// From a phase in [0, 1) a step in [0, 1) gives a sum below 2 (at most
// 2 - 2^-52), so nextPhase's wrap is the subtraction, its result is finite
// and again in [0, 1): the same phases with a shorter dependency chain.
bool plainSteps(double phase, double step) { return phase >= 0.0 && phase < 1.0 && step >= 0.0 && step < 1.0; }

bool inFastSineRange(int32_t volume) { return volume >= -FAST_VOLUME_LIMIT && volume <= FAST_VOLUME_LIMIT; }

void prepareVoices(RenderState& state, VoiceSpan voices[SYNTH_CHANNELS]) {
    const Song& song = *state.song;
    bool volumesInRange = true;
    for (int c = 0; c < SYNTH_CHANNELS; ++c) {
        const Channel& channel = song.channels[c];
        VoiceSpan& voice = voices[c];
        voice = VoiceSpan{!isMuted(*state.settings, c), false, false, false, 0, 0.0, 0.0};
        if (!voice.playing) continue;
        voice.waveform = voiceWaveform(song, channel, c);
        voice.scale = volumeScale(channel.volume);
        voice.step = phaseStep(state.phaseSteps[c], channel.pitchOffset + channel.pitch);
        voice.plainPhases = plainSteps(channel.oscPhase, voice.step);
        if (!inFastSineRange(channel.volume)) volumesInRange = false;
    }
    const bool fma = fmaSineChosen();
    for (int c = 0; c < SYNTH_CHANNELS; ++c) {
        VoiceSpan& voice = voices[c];
        voice.fastSine = voice.plainPhases && voice.waveform == SINE && volumesInRange;
        voice.fmaSine = voice.fastSine && fma;
    }
}

// Advances the clock over up to `length` samples, which never pass the end
// of the tick (spanLength); with stopAtPatternEnd, stops after the sample at
// which the pattern ends. Returns the samples run.
int runClock(Song& song, const PlayerSettings& settings, int length, int32_t* done, bool stopAtPatternEnd,
             bool* patternEnded) {
    int i = 0;
    // Unless the speed is 0 on the tick that set it (the row then moves at
    // every sample), only the span's last sample can change more than the
    // sample count.
    if (song.tick != song.speed && song.row != ROWS_PER_PATTERN) {
        song.sampleInTick += length - 1;
        i = length - 1;
    }
    for (; i < length; ++i) {
        if (!advanceClock(song)) continue;
        if (playsOnce(settings)) *done = 1;
        if (stopAtPatternEnd) {
            *patternEnded = true;
            return i + 1;
        }
    }
    return length;
}

// The phase of each of the span's samples; the channel's phase moves on.
void runPhases(Channel& channel, double step, double* phases, int count) {
    double phase = channel.oscPhase;
    for (int i = 0; i < count; ++i) {
        phases[i] = phase;
        phase = nextPhase(step, phase);
    }
    channel.oscPhase = phase;
}

// A voice wraps once in 1 / step samples: the subtraction is kept off the
// straight path, so that the loop below takes no branch per voice.
inline double plainNextPhase(double step, double phase) {
    double next = step + phase;
    if (__builtin_expect(next >= 1.0, 0)) next = next - 1.0;
    return next;
}

// runPhases for the three voices at once, all with plain steps: their phase
// chains are independent and overlap in the processor.
void runPlainPhases(double* phase, const double* step, double* const* phases, int count) {
    double a = phase[0];
    double b = phase[1];
    double c = phase[2];
    for (int i = 0; i < count; ++i) {
        phases[0][i] = a;
        phases[1][i] = b;
        phases[2][i] = c;
        a = plainNextPhase(step[0], a);
        b = plainNextPhase(step[1], b);
        c = plainNextPhase(step[2], c);
    }
    phase[0] = a;
    phase[1] = b;
    phase[2] = c;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLAIN_PHASES_AVX2 1
// runPlainPhases with the three phases in one register: one addition, one
// comparison and one branch per sample for all three voices, where the
// scalar loop compares each voice on its own. Each lane adds, compares and
// subtracts as plainNextPhase does, so the phases are the same.
__attribute__((target("avx2"))) void runPlainPhasesAvx2(double* phase, const double* step, double* const* phases,
                                                        int count) {
    const __m256d steps = _mm256_setr_pd(step[0], step[1], step[2], 0.0);
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d p = _mm256_setr_pd(phase[0], phase[1], phase[2], 0.0);
    double* const a = phases[0];
    double* const b = phases[1];
    double* const c = phases[2];
    for (int i = 0; i < count; ++i) {
        const __m128d low = _mm256_castpd256_pd128(p);
        _mm_storel_pd(a + i, low);
        _mm_storeh_pd(b + i, low);
        _mm_store_sd(c + i, _mm256_extractf128_pd(p, 1));
        p = _mm256_add_pd(steps, p);
        const __m256d wraps = _mm256_cmp_pd(p, one, _CMP_GE_OQ);
        if (__builtin_expect(_mm256_movemask_pd(wraps) != 0, 0)) p = _mm256_blendv_pd(p, _mm256_sub_pd(p, one), wraps);
    }
    alignas(32) double last[4];
    _mm256_store_pd(last, p);
    phase[0] = last[0];
    phase[1] = last[1];
    phase[2] = last[2];
}
#else
#define PLAIN_PHASES_AVX2 0
#endif

// Voices that are muted or without plain steps take part in the shared loop
// as a still stand-in whose phases go to scratch.
void runAllPhases(Song& song, SpanScratch& scratch, const VoiceSpan voices[SYNTH_CHANNELS], int count) {
    double phase[SYNTH_CHANNELS];
    double step[SYNTH_CHANNELS];
    double* phases[SYNTH_CHANNELS];
    for (int c = 0; c < SYNTH_CHANNELS; ++c) {
        const bool plain = voices[c].plainPhases;
        phase[c] = plain ? song.channels[c].oscPhase : 0.0;
        step[c] = plain ? voices[c].step : 0.0;
        phases[c] = plain ? scratch.phases[c] : scratch.standInPhases;
        if (voices[c].playing && !plain) runPhases(song.channels[c], voices[c].step, scratch.phases[c], count);
    }
#if PLAIN_PHASES_AVX2
    if (vectorLoopsChosen() >= AVX2_LOOPS) {
        runPlainPhasesAvx2(phase, step, phases, count);
    } else {
        runPlainPhases(phase, step, phases, count);
    }
#else
    runPlainPhases(phase, step, phases, count);
#endif
    for (int c = 0; c < SYNTH_CHANNELS; ++c) {
        if (voices[c].plainPhases) song.channels[c].oscPhase = phase[c];
    }
}

// Where the processor has AVX2, the loops over a span's levels and its mix
// take four doubles at a time instead of SSE2's two: the same operations on
// each double, so the same results. The loader picks the variant once (GCC's
// function clones, which need the ELF loader's indirect functions). Not
// under ThreadSanitizer: the loader runs the clones' resolvers before the
// sanitizer's runtime is up, and its instrumented code then crashes.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define SPAN_LOOPS_VARIANTS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define SPAN_LOOPS_VARIANTS
#endif

// mix[i] += the level, or for the span's first voice mix[i] = 0.0 + the
// level: the sum renderSample starts from, without a pass that zeroes it.
template <double (*Shape)(double), bool First>
SPAN_LOOPS_VARIANTS void addLevels(const double* phases, double scale, int count, double* mix) {
    for (int i = 0; i < count; ++i) mix[i] = (First ? 0.0 : mix[i]) + voiceLevel(Shape(phases[i]), scale);
}

template <bool First>
void addVoiceLevels(const VoiceSpan& voice, const double* phases, int count, double* mix) {
    using namespace waveform_shapes;
    if (voice.fmaSine) {
        addFmaSineLevels(phases, voice.scale, count, First, mix);
    } else if (voice.fastSine) {
        addLevels<fast_sine::sinTwoPi, First>(phases, voice.scale, count, mix);
    } else if (voice.plainPhases && voice.waveform == SAWTOOTH) {
        addLevels<sawtoothInRange, First>(phases, voice.scale, count, mix);
    } else {
        switch (voice.waveform) {
            case 0: addLevels<sawtooth, First>(phases, voice.scale, count, mix); break;
            case 1: addLevels<square, First>(phases, voice.scale, count, mix); break;
            case 2: addLevels<pulse25, First>(phases, voice.scale, count, mix); break;
            case 3: addLevels<pulse12, First>(phases, voice.scale, count, mix); break;
            case 4: addLevels<pulse6, First>(phases, voice.scale, count, mix); break;
            case 5: addLevels<sine, First>(phases, voice.scale, count, mix); break;
            default: addLevels<silent, First>(phases, voice.scale, count, mix); break;
        }
    }
}

// The playing voices' levels into the span's mix, which starts at 0.
void addVoices(const VoiceSpan voices[SYNTH_CHANNELS], const SpanScratch& scratch, int count, double* mix) {
    bool first = true;
    for (int c = 0; c < SYNTH_CHANNELS; ++c) {
        if (!voices[c].playing) continue;
        if (first) {
            addVoiceLevels<true>(voices[c], scratch.phases[c], count, mix);
        } else {
            addVoiceLevels<false>(voices[c], scratch.phases[c], count, mix);
        }
        first = false;
    }
    if (first) {
        for (int i = 0; i < count; ++i) mix[i] = 0.0;
    }
}

// The drum's part of the span; its position moves on.
DrumSpan runDrum(const PlayerSettings& settings, Channel& drums, int count) {
    const DrumSlot* slot = drumSlot(drums);
    if (!drumSounding(drums, slot) || isMuted(settings, CHANNEL_DRUMS)) return DrumSpan{nullptr, 0};
    const int32_t left = slot->length - drums.drumPos;
    const DrumSpan drum{slot->samples + drums.drumPos, left < count ? left : count};
    drums.drumPos += drum.count;
    return drum;
}

void addDrum(const DrumSpan& drum, double* mix) {
    for (int i = 0; i < drum.count; ++i) mix[i] += drum.samples[i] * DRUM_GAIN;
}

// Sample i's mix as renderSample computes it, from the span's phases.
double exactMix(const SpanScratch& scratch, const VoiceSpan voices[SYNTH_CHANNELS], const DrumSpan& drum, int i) {
    double sum = 0.0;
    for (int c = 0; c < SYNTH_CHANNELS; ++c) {
        if (!voices[c].playing) continue;
        sum += voiceLevel(waveform_shapes::value(voices[c].waveform, scratch.phases[c][i]), voices[c].scale);
    }
    if (i < drum.count) sum += drum.samples[i] * DRUM_GAIN;
    return sum;
}

// Whether toPcm16 of the exact mix is certain from the span's mix m: m lies
// well inside the 32-bit range and m - margin and m + margin truncate to
// the same integer, stored in *truncated.
bool certainFromMix(double mix, double margin, int32_t* truncated) {
    if (!(mix > -CERTAIN_LIMIT && mix < CERTAIN_LIMIT)) return false;
    *truncated = static_cast<int32_t>(mix - margin);
    return *truncated == static_cast<int32_t>(mix + margin);
}

#if defined(__wasm_simd128__)
#define CONVERT_SIMD128 1
// convertSpan's first pass for four samples with 128-bit WebAssembly SIMD,
// where the compiler's own vector loop converts each double on its own with
// a range check: each lane selects and subtracts or adds as the scalar loop
// does, its value is then in range, so the saturating truncation is the
// plain one, and the low halves are kept as lowHalf keeps them. Returns
// nonzero when a pair differs.
inline int32_t convertFourCertain(const double* mix, double margin, int16_t* out) {
    const v128_t lowest = wasm_f64x2_splat(-CERTAIN_LIMIT);
    const v128_t highest = wasm_f64x2_splat(CERTAIN_LIMIT);
    const v128_t margins = wasm_f64x2_splat(margin);
    v128_t low[2];
    v128_t high[2];
    for (int h = 0; h < 2; ++h) {
        const v128_t m = wasm_v128_load(mix + 2 * h);
        const v128_t inRange = wasm_v128_and(wasm_f64x2_gt(m, lowest), wasm_f64x2_lt(m, highest));
        low[h] = wasm_i32x4_trunc_sat_f64x2_zero(
            wasm_v128_bitselect(wasm_f64x2_sub(m, margins), wasm_f64x2_splat(0.0), inRange));
        high[h] = wasm_i32x4_trunc_sat_f64x2_zero(
            wasm_v128_bitselect(wasm_f64x2_add(m, margins), wasm_f64x2_splat(1.0), inRange));
    }
    // Each truncation fills lanes 0 and 1; the four integers side by side.
    const v128_t lows = wasm_i32x4_shuffle(low[0], low[1], 0, 1, 4, 5);
    const v128_t highs = wasm_i32x4_shuffle(high[0], high[1], 0, 1, 4, 5);
    const v128_t halves = wasm_i8x16_shuffle(lows, lows, 0, 1, 4, 5, 8, 9, 12, 13, 0, 1, 4, 5, 8, 9, 12, 13);
    wasm_v128_store64_lane(out, halves, 0);
    return wasm_v128_any_true(wasm_v128_xor(lows, highs)) ? 1 : 0;
}
#else
#define CONVERT_SIMD128 0
#endif

// The span's samples. A first pass takes every sample as certain and notes
// whether any is not, in a form that vectorises: a mix far out gives the
// stand-in pair 0 and 1, which differ like an uncertain pair. A second pass,
// when one is needed, gives those samples toPcm16 of their exact mix.
// Without fast sines the span's mix is exact and the margin 0; with the AVX2
// and FMA loop's, the margin is the wider FMA_MIX_DELTA.
SPAN_LOOPS_VARIANTS void convertSpan(RenderState& state, const VoiceSpan voices[SYNTH_CHANNELS], const DrumSpan& drum,
                                     int count, int16_t* out) {
    SpanScratch& scratch = state.scratch;
    const bool anyFast = voices[0].fastSine || voices[1].fastSine || voices[2].fastSine;
    const bool anyFma = voices[0].fmaSine || voices[1].fmaSine || voices[2].fmaSine;
    const double margin = anyFma ? FMA_MIX_DELTA : anyFast ? MIX_DELTA : 0.0;
    int32_t apart = 0;
    int i = 0;
#if CONVERT_SIMD128
    for (; i + 4 <= count; i += 4) apart |= convertFourCertain(scratch.mix + i, margin, out + i);
#endif
    for (; i < count; ++i) {
        const double mix = scratch.mix[i];
        const bool inRange = (mix > -CERTAIN_LIMIT) & (mix < CERTAIN_LIMIT);
        const int32_t below = static_cast<int32_t>(inRange ? mix - margin : 0.0);
        const int32_t above = static_cast<int32_t>(inRange ? mix + margin : 1.0);
        out[i] = lowHalf(below);
        apart |= below ^ above;
    }
    if (apart == 0) return;
    for (i = 0; i < count; ++i) {
        int32_t truncated = 0;
        if (certainFromMix(scratch.mix[i], margin, &truncated)) continue;
        out[i] = toPcm16(exactMix(scratch, voices, drum, i));
        state.samplesRecomputed += 1;
    }
}

// One span from the current sample; returns the samples rendered.
int renderSpan(RenderState& state, int16_t* out, int length, int32_t* done, bool stopAtPatternEnd,
               bool* patternEnded) {
    Song& song = *state.song;
    SpanScratch& scratch = state.scratch;
    startTick(song);
    VoiceSpan voices[SYNTH_CHANNELS];
    prepareVoices(state, voices);
    // The clock does not depend on the sound, and nothing the voices read
    // changes before the span ends.
    const int count = runClock(song, *state.settings, length, done, stopAtPatternEnd, patternEnded);
    runAllPhases(song, scratch, voices, count);
    addVoices(voices, scratch, count, scratch.mix);
    const DrumSpan drum = runDrum(*state.settings, song.channels[CHANNEL_DRUMS], count);
    addDrum(drum, scratch.mix);
    convertSpan(state, voices, drum, count, out);
    return count;
}

int renderSpans(RenderState& state, int16_t* out, int count, int32_t* done, bool stopAtPatternEnd,
                bool* patternEnded) {
    if (count <= 0) return 0;
    int rendered = 0;
    while (rendered < count && !*patternEnded) {
        const int length = spanLength(*state.song, count - rendered);
        rendered += renderSpan(state, out + rendered, length, done, stopAtPatternEnd, patternEnded);
    }
    return rendered;
}

}  // namespace

void renderBlock(RenderState& state, int16_t* out, int count, int32_t* done) {
    bool patternEnded = false;
    renderSpans(state, out, count, done, false, &patternEnded);
}

int renderBlockToPatternEnd(RenderState& state, int16_t* out, int count, bool* patternEnded) {
    // The end flag that play-once raises (runClock) is dropped: the pattern
    // end itself is what this reports.
    int32_t done = 0;
    *patternEnded = false;
    return renderSpans(state, out, count, &done, true, patternEnded);
}
