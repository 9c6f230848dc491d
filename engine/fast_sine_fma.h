#pragma once
// The block renderer's loop over a span's sine levels on processors with
// AVX2 and FMA: fast_sine's reflections and a shorter polynomial, four
// phases at a time, each Horner step a fused multiply-add. Its values lie
// within FMA_SINE_ERROR_BOUND of sin(2 pi p) (fast_sine_fma.cpp), and the
// block renderer widens its margin to match, so that its exact
// recomputation settles every sample this loop could move.
//
// Which loop runs is chosen once per process: this one where the processor
// has both features, unless the environment sets PLK_PORTABLE_RENDER (to
// anything but "" or "0"), which keeps the portable loop everywhere, so that
// a machine with AVX2 can check the path of one without it. Tests may switch
// between the two with useFmaSine while nothing renders. Elsewhere than on
// x86-64 the portable loop is the only one.

// The loop's values lie within this of sin(TWO_PI * p) as the one-sample
// renderer computes it.
constexpr double FMA_SINE_ERROR_BOUND = 1e-11;

// Whether this build has the loop and the processor runs it.
bool fmaSineSupported();

// Whether the block renderer uses the loop: supported, and neither the
// environment nor useFmaSine asked for the portable one. Any thread.
bool fmaSineChosen();

// For tests: true uses the loop where supported, false the portable loop;
// resetFmaSineChoice returns to the environment's choice. Not while another
// thread renders.
void useFmaSine(bool use);
void resetFmaSineChoice();

// mix[i] += voiceLevel(sine of phases[i], scale) for i < count, every phase
// in [0, 1); with `first`, mix[i] = 0.0 + the level instead (the first
// term of a mix). Only when fmaSineSupported().
void addFmaSineLevels(const double* phases, double scale, int count, bool first, double* mix);
