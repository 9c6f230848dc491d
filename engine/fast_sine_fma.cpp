// fast_sine's reflections with a polynomial of degree 15, four phases at a
// time with AVX2 and FMA or eight with AVX-512, and the choice of loops.
//
// Error bound, FMA_SINE_ERROR_BOUND, as fast_sine.h derives its own:
// - the reflections, x = TWO_PI * r in [0, pi/2] and the two products of the
//   level are the portable loop's operations, rounded alike;
// - the odd Taylor polynomial of degree 15 leaves a remainder below
//   x^17 / 17! <= (pi/2)^17 / 17! < 6.1e-12 (alternating, decreasing terms);
// - rounding: the fused Horner steps c + x2 * t and s = x + x * tail round
//   once where the portable ones round twice, so the portable 2e-15 holds;
// together below 6.2e-12; FMA_SINE_ERROR_BOUND allows 1.6 times that, and a
// test measures the largest error, which the remainder at p = 1/4 nearly
// reaches. (Degree 17 would keep fast_sine's bound at one more step per
// four phases; the wider margin costs less.) The top-level flags forbid contraction, so that
// no compiler fuses what the one-sample renderer computes in two roundings;
// fusing is safe here because no value of this loop reaches a sample
// without the block renderer's check.
#include "engine/fast_sine_fma.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/fast_sine.h"
#include "engine/synth_voice.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FAST_SINE_FMA 1
#include <immintrin.h>
#else
#define FAST_SINE_FMA 0
#endif

namespace {

bool portableRequested() {
    const char* value = std::getenv("PLK_PORTABLE_RENDER");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// The environment's choice, read once.
VectorLoops chosenByEnvironment() {
    static const VectorLoops chosen = portableRequested() ? PORTABLE_LOOPS : vectorLoopsSupported();
    return chosen;
}

// -1: as the environment says; otherwise useVectorLoops's choice.
std::atomic<int> testChoice{-1};

#if FAST_SINE_FMA
__attribute__((target("avx2,fma"))) inline __m256d sinTwoPiFma(__m256d p) {
    using namespace fast_sine::detail;
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d negative = _mm256_cmp_pd(p, half, _CMP_GT_OQ);
    const __m256d h = _mm256_blendv_pd(p, _mm256_sub_pd(p, half), negative);
    const __m256d high = _mm256_cmp_pd(h, _mm256_set1_pd(0.25), _CMP_GT_OQ);
    const __m256d r = _mm256_blendv_pd(h, _mm256_sub_pd(half, h), high);
    const __m256d x = _mm256_mul_pd(_mm256_set1_pd(TWO_PI), r);
    const __m256d x2 = _mm256_mul_pd(x, x);
    __m256d t = _mm256_fmadd_pd(x2, _mm256_set1_pd(C15), _mm256_set1_pd(C13));
    t = _mm256_fmadd_pd(x2, t, _mm256_set1_pd(C11));
    t = _mm256_fmadd_pd(x2, t, _mm256_set1_pd(C9));
    t = _mm256_fmadd_pd(x2, t, _mm256_set1_pd(C7));
    t = _mm256_fmadd_pd(x2, t, _mm256_set1_pd(C5));
    t = _mm256_fmadd_pd(x2, t, _mm256_set1_pd(C3));
    const __m256d tail = _mm256_mul_pd(x2, t);
    const __m256d s = _mm256_fmadd_pd(x, tail, x);
    // -s where negative: the sign bit flipped, as the portable negation.
    return _mm256_xor_pd(s, _mm256_and_pd(negative, _mm256_set1_pd(-0.0)));
}

// The same operations on eight phases at a time, for processors with
// AVX-512: each lane computes what sinTwoPiFma computes, so the values are
// the same as the four-wide loop's, whichever of the two runs.
__attribute__((target("avx512f"))) inline __m512d sinTwoPiFma512(__m512d p) {
    using namespace fast_sine::detail;
    const __m512d half = _mm512_set1_pd(0.5);
    const __mmask8 negative = _mm512_cmp_pd_mask(p, half, _CMP_GT_OQ);
    const __m512d h = _mm512_mask_sub_pd(p, negative, p, half);
    const __mmask8 high = _mm512_cmp_pd_mask(h, _mm512_set1_pd(0.25), _CMP_GT_OQ);
    const __m512d r = _mm512_mask_sub_pd(h, high, half, h);
    const __m512d x = _mm512_mul_pd(_mm512_set1_pd(TWO_PI), r);
    const __m512d x2 = _mm512_mul_pd(x, x);
    __m512d t = _mm512_fmadd_pd(x2, _mm512_set1_pd(C15), _mm512_set1_pd(C13));
    t = _mm512_fmadd_pd(x2, t, _mm512_set1_pd(C11));
    t = _mm512_fmadd_pd(x2, t, _mm512_set1_pd(C9));
    t = _mm512_fmadd_pd(x2, t, _mm512_set1_pd(C7));
    t = _mm512_fmadd_pd(x2, t, _mm512_set1_pd(C5));
    t = _mm512_fmadd_pd(x2, t, _mm512_set1_pd(C3));
    const __m512d tail = _mm512_mul_pd(x2, t);
    const __m512d s = _mm512_fmadd_pd(x, tail, x);
    // -s where negative: the sign bit flipped, as in the four-wide loop.
    const __m512i bits = _mm512_castpd_si512(s);
    return _mm512_castsi512_pd(_mm512_mask_xor_epi64(bits, negative, bits, _mm512_set1_epi64(INT64_MIN)));
}

template <bool First>
__attribute__((target("avx2,fma"))) void addFmaSineLevelsAvx2(const double* phases, double scale, int count,
                                                              double* mix) {
    const __m256d scales = _mm256_set1_pd(scale);
    const __m256d amplitude = _mm256_set1_pd(VOICE_AMPLITUDE);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d v = sinTwoPiFma(_mm256_loadu_pd(phases + i));
        const __m256d level = _mm256_mul_pd(_mm256_mul_pd(v, scales), amplitude);
        const __m256d before = First ? _mm256_setzero_pd() : _mm256_loadu_pd(mix + i);
        _mm256_storeu_pd(mix + i, _mm256_add_pd(before, level));
    }
    for (; i < count; ++i) mix[i] = (First ? 0.0 : mix[i]) + voiceLevel(fast_sine::sinTwoPi(phases[i]), scale);
}

template <bool First>
__attribute__((target("avx512f,avx2,fma"))) void addFmaSineLevelsAvx512(const double* phases, double scale, int count,
                                                                       double* mix) {
    const __m512d scales = _mm512_set1_pd(scale);
    const __m512d amplitude = _mm512_set1_pd(VOICE_AMPLITUDE);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512d v = sinTwoPiFma512(_mm512_loadu_pd(phases + i));
        const __m512d level = _mm512_mul_pd(_mm512_mul_pd(v, scales), amplitude);
        const __m512d before = First ? _mm512_setzero_pd() : _mm512_loadu_pd(mix + i);
        _mm512_storeu_pd(mix + i, _mm512_add_pd(before, level));
    }
    addFmaSineLevelsAvx2<First>(phases + i, scale, count - i, mix + i);
}
#endif

}  // namespace

VectorLoops vectorLoopsSupported() {
#if FAST_SINE_FMA
    static const VectorLoops supported = !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
                                             ? PORTABLE_LOOPS
                                         : __builtin_cpu_supports("avx512f") ? AVX512_LOOPS
                                                                             : AVX2_LOOPS;
    return supported;
#else
    return PORTABLE_LOOPS;
#endif
}

VectorLoops vectorLoopsChosen() {
    const int choice = testChoice.load(std::memory_order_relaxed);
    if (choice < 0) return chosenByEnvironment();
    const VectorLoops supported = vectorLoopsSupported();
    return choice < supported ? static_cast<VectorLoops>(choice) : supported;
}

bool fmaSineChosen() { return vectorLoopsChosen() >= AVX2_LOOPS; }

void useVectorLoops(VectorLoops widest) { testChoice.store(widest, std::memory_order_relaxed); }

void resetVectorLoopsChoice() { testChoice.store(-1, std::memory_order_relaxed); }

void addFmaSineLevels(const double* phases, double scale, int count, bool first, double* mix) {
#if FAST_SINE_FMA
    if (vectorLoopsChosen() == AVX512_LOOPS) {
        if (first) {
            addFmaSineLevelsAvx512<true>(phases, scale, count, mix);
        } else {
            addFmaSineLevelsAvx512<false>(phases, scale, count, mix);
        }
    } else if (first) {
        addFmaSineLevelsAvx2<true>(phases, scale, count, mix);
    } else {
        addFmaSineLevelsAvx2<false>(phases, scale, count, mix);
    }
#else
    for (int i = 0; i < count; ++i) mix[i] = (first ? 0.0 : mix[i]) + voiceLevel(fast_sine::sinTwoPi(phases[i]), scale);
#endif
}
