// The synthesiser voice's phase step and waveform choice.
#include "engine/synth_voice.h"

#include "engine/waveform_shapes.h"

namespace {

constexpr double SEMITONE_RATIO = 1.05946309;
constexpr double BASE_STEP = 0.0059325524943310655;  // middle C at 44100 Hz, cycles per sample

}  // namespace

double phaseStep(PhaseStepMemo& memo, double pitchSum) {
    // The memo's NaN key misses the first comparison.
    if (!(memo.pitchSum == pitchSum)) {
        memo.pitchSum = pitchSum;
        memo.step = std::pow(SEMITONE_RATIO, pitchSum) * BASE_STEP;
    }
    return memo.step;
}

int voiceWaveform(const Song& song, const Channel& channel, int channelIndex) {
    using waveform_shapes::SAWTOOTH;
    using waveform_shapes::SINE;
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
