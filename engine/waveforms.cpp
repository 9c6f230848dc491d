// The oscillator waveforms. The pulses are strict comparisons: at a phase
// exactly on the threshold the value is the low one.
#include "engine/waveforms.h"

#include <cmath>

namespace {

constexpr double PULSE_HIGH = 0.7;
constexpr double PULSE_LOW = -0.7;
constexpr double TWO_PI = 2.0 * 3.141592653589793;

double sawtooth(double p) {
    // fmod(p, 1.0) is p itself for 0 <= p < 1, where every phase lies.
    const double wrapped = (p >= 0.0 && p < 1.0) ? p : std::fmod(p, 1.0);
    return 2 * wrapped - 1;
}

double pulse(double p, double threshold) { return p > threshold ? PULSE_HIGH : PULSE_LOW; }

double square(double p) { return pulse(p, 0.5); }
double pulse25(double p) { return pulse(p, 0.25); }
double pulse12(double p) { return pulse(p, 0.125); }
double pulse6(double p) { return pulse(p, 0.0625); }
double sine(double p) { return std::sin(TWO_PI * p); }

}  // namespace

const Waveform WaveformTable[WAVEFORM_COUNT] = {sawtooth, square, pulse25, pulse12, pulse6, sine};

double waveformValue(int w, double phase) {
    if (w < 0 || w >= WAVEFORM_COUNT) return 0.0;
    return WaveformTable[w](phase);
}
