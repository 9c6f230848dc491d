#pragma once
// sin(2*pi*p) for an oscillator phase 0 <= p < 1 without a library call, for
// the block renderer, which corrects every sample this could move (see
// block_renderer.cpp). Its selections become branch-free where the compiler
// may evaluate both sides (GCC: -fno-trapping-math), so that a loop over
// phases vectorises.
//
// Error bound, ERROR_BOUND, against sin(TWO_PI * p) as the
// one-sample renderer computes it:
// - The reflections are exact: for p > 0.5, h = p - 0.5 has p within a
//   factor of 2 of 0.5, and so has h > 0.25 in r = 0.5 - h, and such a
//   difference of doubles needs no rounding. sin(2 pi p) = -sin(2 pi h) for p > 0.5 and
//   sin(2 pi h) = sin(2 pi (0.5 - h)), so the value is +-sin(2 pi r) with r
//   in [0, 0.25] and x = TWO_PI * r in [0, pi/2].
// - The odd Taylor polynomial of degree 17 leaves a remainder below
//   x^19 / 19! <= (pi/2)^19 / 19! < 4.4e-14 (the series alternates with
//   decreasing terms on [0, pi/2]).
// - Rounding: x = TWO_PI * r and TWO_PI * p are each within half an ulp of
//   6.3 (4.5e-16) of the exact products; the reflections use pi and 2 pi
//   where the products hold TWO_PI, off by under 2.5e-16; Horner's scheme on
//   x^2 adds a few ulps of 1. Under 2e-15 together.
// Together below 5e-14; ERROR_BOUND allows twenty times that, and
// a test measures the largest error over millions of phases.
#include "engine/waveform_shapes.h"

namespace fast_sine {

constexpr double ERROR_BOUND = 1e-12;

namespace detail {
constexpr double C3 = -1.0 / 6.0;
constexpr double C5 = 1.0 / 120.0;
constexpr double C7 = -1.0 / 5040.0;
constexpr double C9 = 1.0 / 362880.0;
constexpr double C11 = -1.0 / 39916800.0;
constexpr double C13 = 1.0 / 6227020800.0;
constexpr double C15 = -1.0 / 1307674368000.0;
constexpr double C17 = 1.0 / 355687428096000.0;
}  // namespace detail

// Only for 0 <= p < 1.
inline double sinTwoPi(double p) {
    using namespace detail;
    const bool negative = p > 0.5;
    const double h = negative ? p - 0.5 : p;
    const double r = h > 0.25 ? 0.5 - h : h;
    const double x = TWO_PI * r;
    const double x2 = x * x;
    const double tail = x2 * (C3 + x2 * (C5 + x2 * (C7 + x2 * (C9 + x2 * (C11 + x2 * (C13 + x2 * (C15 + x2 * C17)))))));
    const double s = x + x * tail;
    return negative ? -s : s;
}

}  // namespace fast_sine
