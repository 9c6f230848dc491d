#pragma once
// The six oscillator waveforms, as functions of the phase 0 <= p < 1.
constexpr int WAVEFORM_COUNT = 6;
typedef double (*Waveform)(double phase);
extern const Waveform WaveformTable[WAVEFORM_COUNT];

// WaveformTable[w](phase) for w inside the table, 0.0 (silence) otherwise.
double waveformValue(int w, double phase);
