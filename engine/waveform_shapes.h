#pragma once
// The six oscillator waveforms, functions of the phase 0 <= p < 1: the one
// place that defines them. Inline, so that the renderers evaluate them
// without a call per voice and sample (the block renderer instantiates its
// loops over them).
#include <cmath>

constexpr double TWO_PI = 2.0 * 3.141592653589793;

namespace waveform_shapes {

constexpr int WAVEFORM_COUNT = 6;
constexpr int SAWTOOTH = 0;
constexpr int SINE = 5;
constexpr double PULSE_HIGH = 0.7;
constexpr double PULSE_LOW = -0.7;

// The sawtooth of a phase known to lie in [0, 1).
inline double sawtoothInRange(double p) { return 2 * p - 1; }

inline double sawtooth(double p) {
    // fmod(p, 1.0) is p itself for 0 <= p < 1, where every phase lies.
    const double wrapped = (p >= 0.0 && p < 1.0) ? p : std::fmod(p, 1.0);
    return sawtoothInRange(wrapped);
}

// Strict: at a phase exactly on the threshold the value is the low one.
inline double pulse(double p, double threshold) { return p > threshold ? PULSE_HIGH : PULSE_LOW; }

inline double square(double p) { return pulse(p, 0.5); }
inline double pulse25(double p) { return pulse(p, 0.25); }
inline double pulse12(double p) { return pulse(p, 0.125); }
inline double pulse6(double p) { return pulse(p, 0.0625); }
inline double sine(double p) { return std::sin(TWO_PI * p); }
// Waveform numbers outside the table.
inline double silent(double) { return 0.0; }

typedef double (*Waveform)(double phase);
// By waveform number.
constexpr Waveform TABLE[WAVEFORM_COUNT] = {sawtooth, square, pulse25, pulse12, pulse6, sine};

// Waveform number w at phase p; numbers outside 0..5 are silent. A switch
// rather than the table, so that the call inlines.
inline double value(int w, double p) {
    switch (w) {
        case 0: return sawtooth(p);
        case 1: return square(p);
        case 2: return pulse25(p);
        case 3: return pulse12(p);
        case 4: return pulse6(p);
        case 5: return sine(p);
        default: return silent(p);
    }
}

}  // namespace waveform_shapes
