// The per-sample renderer. The phase step of a voice is a pow() of its pitch,
// and the pitch changes at most once per tick, so each voice keeps the last
// step it computed; the phase wrap is a plain subtraction while the sum stays
// below 2. Both give the same bits as computing everything afresh.
#include "engine/renderer.h"

#include <cmath>
#include <limits>

#include "engine/render_parts.h"
#include "engine/row.h"
#include "engine/tick_effects.h"
#include "engine/waveform_shapes.h"
#include "song/song_file.h"

namespace render_parts {

namespace {

constexpr double SEMITONE_RATIO = 1.05946309;
constexpr double BASE_STEP = 0.0059325524943310655;  // middle C at 44100 Hz, cycles per sample
constexpr int SAWTOOTH = 0;
constexpr int SINE = 5;

struct PhaseStep {
    double pitchSum;  // pitchOffset + pitch the step was computed for
    double step;      // cycles per sample
};

// NaN as the key: the first comparison always misses.
PhaseStep phaseSteps[SYNTH_CHANNELS] = {
    {std::numeric_limits<double>::quiet_NaN(), 0.0},
    {std::numeric_limits<double>::quiet_NaN(), 0.0},
    {std::numeric_limits<double>::quiet_NaN(), 0.0},
};

}  // namespace

double phaseStep(int channelIndex, double pitchSum) {
    PhaseStep& cached = phaseSteps[channelIndex];
    if (!(cached.pitchSum == pitchSum)) {
        cached.pitchSum = pitchSum;
        cached.step = std::pow(SEMITONE_RATIO, pitchSum) * BASE_STEP;
    }
    return cached.step;
}

int voiceWaveform(const Song& song, const Channel& channel, int channelIndex) {
    int32_t w = channel.waveform;
    if (channel.effect == 'C') {
        const int32_t r = song.tick % 3;
        if (r == 1 || r == 2) w = channel.param & 0x0F;
    }
    // The Bass channel's default is the sine; its waveform 5 is the sawtooth.
    if (channelIndex == CHANNEL_BASS) {
        if (w == SAWTOOTH) {
            w = SINE;
        } else if (w == SINE) {
            w = SAWTOOTH;
        }
    }
    return w;
}

}  // namespace render_parts

namespace {

using namespace render_parts;

double synthVoice(const Song& song, Channel& channel, int channelIndex) {
    const double v = waveform_shapes::value(voiceWaveform(song, channel, channelIndex), channel.oscPhase);
    const double level = voiceLevel(v, volumeScale(channel.volume));
    channel.oscPhase = nextPhase(phaseStep(channelIndex, channel.pitchOffset + channel.pitch), channel.oscPhase);
    return level;
}

// False when the drum is silent.
bool drumVoice(Channel& channel, double* value) {
    const DrumSlot* slot = drumSlot(channel);
    if (!drumSounding(channel, slot)) return false;
    if (isMuted(CHANNEL_DRUMS)) return false;
    *value = slot->samples[channel.drumPos] * DRUM_GAIN;
    channel.drumPos += 1;
    return true;
}

}  // namespace

double renderSample(int32_t* done) {
    Song& song = *currentSong;
    if (song.sampleInTick == 0) {
        applyTickEffects(song);
        if (song.tick == 0) startRow(song);
    }
    double sum = 0.0;
    for (int c = 0; c < SYNTH_CHANNELS; ++c) {
        if (isMuted(c)) continue;
        sum += synthVoice(song, song.channels[c], c);
    }
    double drum = 0.0;
    if (drumVoice(song.channels[CHANNEL_DRUMS], &drum)) sum += drum;
    advanceClock(song, done);
    return sum;
}
