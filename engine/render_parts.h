#pragma once
// The pieces of the renderer that the one-sample path (renderSample) and the
// block path (renderBlock) share, so that both compute every term with the
// same operations in the same order.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/player_settings.h"
#include "engine/sample_bank.h"
#include "song/song.h"

namespace render_parts {

constexpr int SYNTH_CHANNELS = 3;
constexpr double VOICE_AMPLITUDE = 8191;
constexpr double VOLUME_SCALE = 0.00392156862745098;  // 1/255
constexpr double DRUM_GAIN = 0.25;

inline bool isMuted(int channel) { return playerSettings.mute[channel].load(std::memory_order_relaxed) != 0; }

// The phase step of synthesiser channel `channelIndex` (0..2) for the pitch
// sum pitchOffset + pitch, in cycles per sample.
double phaseStep(int channelIndex, double pitchSum);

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

// The drum slot the Drums channel's pitch selects, truncated towards zero;
// null for pitches outside the bank, which play nothing like an empty slot.
inline const DrumSlot* drumSlot(const Channel& drums) {
    if (!(drums.pitch > -1.0 && drums.pitch < DRUM_SLOT_COUNT)) return nullptr;
    return &sampleBank.slots[static_cast<int>(drums.pitch)];
}

inline bool drumSounding(const Channel& drums, const DrumSlot* slot) {
    return slot != nullptr && drums.drumPos >= 0 && drums.drumPos < slot->length;
}

inline int32_t nextTick(int32_t tick) {
    // A stopped clock (speed 0) counts ticks forever; let it wrap, not overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + 1u);
}

// The clock after one sample. True when the pattern ended at this sample
// (and *done was set if the song plays once).
inline bool advanceClock(Song& song, int32_t* done) {
    song.sampleInTick += 1;
    if (song.sampleInTick == SAMPLES_PER_TICK) {
        song.tick = nextTick(song.tick);
        song.sampleInTick = 0;
    }
    if (song.tick == song.speed) {
        song.row += 1;
        if (song.breakFlag == 1) song.row = ROWS_PER_PATTERN;
        song.tick = 0;
    }
    if (song.row != ROWS_PER_PATTERN) return false;
    if (playerSettings.playOnce.load(std::memory_order_relaxed) != 0) *done = 1;
    song.row = 0;
    song.breakFlag = 0;
    return true;
}

}  // namespace render_parts
