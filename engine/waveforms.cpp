// The oscillator waveforms as a table of functions of the phase.
#include "engine/waveforms.h"

#include "engine/waveform_shapes.h"

const Waveform WaveformTable[WAVEFORM_COUNT] = {
    waveform_shapes::sawtooth, waveform_shapes::square,  waveform_shapes::pulse25,
    waveform_shapes::pulse12,  waveform_shapes::pulse6,  waveform_shapes::sine,
};

double waveformValue(int w, double phase) {
    if (w < 0 || w >= WAVEFORM_COUNT) return 0.0;
    return WaveformTable[w](phase);
}
