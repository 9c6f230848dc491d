#pragma once
// The block renderer's loop over a span's sine levels on processors with
// AVX2 and FMA: fast_sine's reflections and a shorter polynomial, four or
// eight phases at a time, each Horner step a fused multiply-add. Its values lie
// within FMA_SINE_ERROR_BOUND of sin(2 pi p) (fast_sine_fma.cpp), and the
// block renderer widens its margin to match, so that its exact
// recomputation settles every sample this loop could move.
//
// The block renderer's other loops over a span follow the same choice: with
// AVX2 its three phase chains share one register, and with AVX-512 this
// loop takes eight phases at a time. Every lane of those loops computes
// what the scalar code computes, so they change no value; only the sine
// loops differ in value, and the margin covers both.
//
// Which loops run is chosen once per process: the widest the processor
// has, unless the environment sets PLK_PORTABLE_RENDER (to anything but ""
// or "0"), which keeps the portable loops everywhere, so that a machine
// with AVX2 can check the path of one without it. Tests may choose a
// narrower set with useVectorLoops while nothing renders. Elsewhere than on
// x86-64 the portable loops are the only ones. (The span loops that GCC
// clones for each processor are picked by the loader, whatever is chosen
// here; they too compute the same values in every variant.)

// The loop's values lie within this of sin(TWO_PI * p) as the one-sample
// renderer computes it.
constexpr double FMA_SINE_ERROR_BOUND = 1e-11;

// Each set includes the ones before it.
enum VectorLoops {
    PORTABLE_LOOPS,  // scalar phases and the portable sine
    AVX2_LOOPS,      // AVX2 phases and this sine loop four phases at a time (AVX2 and FMA)
    AVX512_LOOPS,    // as AVX2_LOOPS, the sine eight phases at a time (AVX-512)
};

// The widest set this build has and the processor runs.
VectorLoops vectorLoopsSupported();

// The set the block renderer uses: the supported one, narrowed by the
// environment or by useVectorLoops. Any thread.
VectorLoops vectorLoopsChosen();

// Whether the block renderer uses this sine loop: vectorLoopsChosen() is
// AVX2_LOOPS or wider.
bool fmaSineChosen();

// For tests: use at most `widest` (still no wider than supported);
// resetVectorLoopsChoice returns to the environment's choice. Not while
// another thread renders.
void useVectorLoops(VectorLoops widest);
void resetVectorLoopsChoice();

// mix[i] += voiceLevel(sine of phases[i], scale) for i < count, every phase
// in [0, 1); with `first`, mix[i] = 0.0 + the level instead (the first
// term of a mix). Only when fmaSineChosen().
void addFmaSineLevels(const double* phases, double scale, int count, bool first, double* mix);
