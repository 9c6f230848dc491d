// The per-sample renderer. The phase step of a voice is a pow() of its pitch,
// and the pitch changes at most once per tick, so each voice keeps the last
// step it computed; the phase wrap is a plain subtraction while the sum stays
// below 2. Both give the same bits as computing everything afresh.
#include "engine/renderer.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "engine/player_settings.h"
#include "engine/row.h"
#include "engine/sample_bank.h"
#include "engine/tick_effects.h"
#include "engine/waveform_shapes.h"
#include "song/song_file.h"

namespace {

constexpr int SYNTH_CHANNELS = 3;
constexpr double SEMITONE_RATIO = 1.05946309;
constexpr double BASE_STEP = 0.0059325524943310655;  // middle C at 44100 Hz, cycles per sample
constexpr double VOICE_AMPLITUDE = 8191;
constexpr double VOLUME_SCALE = 0.00392156862745098;  // 1/255
constexpr double DRUM_GAIN = 0.25;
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

bool isMuted(int channel) { return playerSettings.mute[channel].load(std::memory_order_relaxed) != 0; }

double phaseStep(int channelIndex, double pitchSum) {
    PhaseStep& cached = phaseSteps[channelIndex];
    if (!(cached.pitchSum == pitchSum)) {
        cached.pitchSum = pitchSum;
        cached.step = std::pow(SEMITONE_RATIO, pitchSum) * BASE_STEP;
    }
    return cached.step;
}

// fmod(x, 1.0), exact: for 1 <= x < 2 the subtraction loses no bit.
double wrapPhase(double x) {
    if (x >= 0.0 && x < 1.0) return x;
    if (x >= 1.0 && x < 2.0) return x - 1.0;
    return std::fmod(x, 1.0);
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

double synthVoice(const Song& song, Channel& channel, int channelIndex) {
    const double v = waveform_shapes::value(voiceWaveform(song, channel, channelIndex), channel.oscPhase);
    const double level = v * (channel.volume * VOLUME_SCALE) * VOICE_AMPLITUDE;
    const double next = wrapPhase(phaseStep(channelIndex, channel.pitchOffset + channel.pitch) + channel.oscPhase);
    // A pitch carried so high that pow() overflows would leave a NaN phase and
    // silence the whole mix for good; the voice holds its phase instead.
    if (std::isfinite(next)) channel.oscPhase = next;
    return level;
}

// The slot is the pitch truncated towards zero; pitches outside the bank
// play nothing, like an empty slot. False when the drum is silent.
bool drumVoice(Channel& channel, double* value) {
    if (!(channel.pitch > -1.0 && channel.pitch < DRUM_SLOT_COUNT)) return false;
    const DrumSlot& slot = sampleBank.slots[static_cast<int>(channel.pitch)];
    if (!(channel.drumPos >= 0 && channel.drumPos < slot.length)) return false;
    if (isMuted(CHANNEL_DRUMS)) return false;
    *value = slot.samples[channel.drumPos] * DRUM_GAIN;
    channel.drumPos += 1;
    return true;
}

int32_t nextTick(int32_t tick) {
    // A stopped clock (speed 0) counts ticks forever; let it wrap, not overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + 1u);
}

void advanceClock(Song& song, int32_t* done) {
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
    if (song.row == ROWS_PER_PATTERN) {
        if (playerSettings.playOnce.load(std::memory_order_relaxed) != 0) *done = 1;
        song.row = 0;
        song.breakFlag = 0;
    }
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
