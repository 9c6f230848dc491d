#pragma once
// The terms of a synthesiser voice (channels A, B and Bass) that both
// renderers compute, with the same operations in the same order: phase step,
// waveform choice, level, phase wrap.
#include <cmath>
#include <cstdint>

#include "engine/render_state.h"
#include "song/song.h"

constexpr double VOICE_AMPLITUDE = 8191;
constexpr double VOLUME_SCALE = 0.00392156862745098;  // 1/255

// The phase step of synthesiser channel `channelIndex` (0..2) for the pitch
// sum pitchOffset + pitch, in cycles per sample; remembered in `memo` for
// the next call with the same pitch.
double phaseStep(PhaseStepMemo& memo, double pitchSum);

// The waveform number the voice plays on the current tick: effect "C" and
// the Bass channel's swap of 0 and 5 applied.
int voiceWaveform(const Song& song, const Channel& channel, int channelIndex);

inline double volumeScale(int32_t volume) { return volume * VOLUME_SCALE; }

// One voice's term of the mix: the waveform value v at volume scale s.
inline double voiceLevel(double v, double scale) { return v * scale * VOICE_AMPLITUDE; }

// fmod(x, 1.0), exact: for 1 <= x < 2 the subtraction loses no bit.
inline double wrapPhase(double x) {
    if (x >= 0.0 && x < 1.0) return x;
    if (x >= 1.0 && x < 2.0) return x - 1.0;
    return std::fmod(x, 1.0);
}

// A pitch carried so high that pow() overflows would leave a NaN phase and
// silence the whole mix for good; the voice holds its phase instead.
// (fmod of a finite sum is always finite, so the test comes first and spares
// the slow call on infinity.)
inline double nextPhase(double step, double phase) {
    const double sum = step + phase;
    return std::isfinite(sum) ? wrapPhase(sum) : phase;
}
