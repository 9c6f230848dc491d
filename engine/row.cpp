// Row processing: at the first sample of a row each channel takes its step's
// note, volume, waveform and effect; "D" and "F" act on the song itself.
#include "engine/row.h"

#include <cmath>

#include "engine/note_keys.h"

namespace {

constexpr double BASS_TRANSPOSE = 24.0;  // the Bass channel sits two octaves lower

void startNote(Channel& channel, const Step& step, int channelIndex) {
    channel.drumPos = 0;
    double pitch = notePitch(step.key);
    if (channelIndex == CHANNEL_BASS) pitch = pitch - BASS_TRANSPOSE;
    if (step.effect == '3') {
        // Tone portamento: the note is only the target; the pitch glides there.
        const double current = channel.pitchOffset + channel.pitch;
        channel.pitch = current;
        channel.slideTarget = pitch;
        channel.slideDistance = std::fabs(pitch - current);
    } else {
        channel.pitch = pitch;
    }
    channel.pitchOffset = 0.0;
    channel.waveform = step.instrument;
    channel.volume = step.volume & 0xFF;
}

void changeWithoutNote(Channel& channel, const Step& step) {
    if (step.volume < NO_VOLUME) channel.volume = step.volume;
    if (step.instrument > 0) channel.waveform = step.instrument;
}

bool isChannelEffect(int32_t effect) {
    switch (effect) {
        case '0': case '1': case '2': case '3': case '4': case 'A': case 'C':
            return true;
        default:
            return false;
    }
}

void latchEffect(Song& song, Channel& channel, const Step& step) {
    if (isChannelEffect(step.effect)) {
        channel.effect = step.effect;
        // A parameter of 0 keeps the last non-zero one, whatever effect set it.
        if (step.param != 0 || channel.param == 0) channel.param = step.param;
    } else if (step.effect == 'D') {
        song.breakFlag = 1;
        channel.effect = NO_EFFECT;
    } else if (step.effect == 'F') {
        song.speed = step.param & 0x0F;
        channel.effect = NO_EFFECT;
    } else {
        channel.effect = NO_EFFECT;
    }
}

void endVibrato(Channel& channel, const Step& step) {
    if (step.effect == '4') return;
    if (channel.vibPhase != 0.0) channel.pitchOffset = 0.0;
    channel.vibPhase = 0.0;
}

}  // namespace

void startRow(Song& song) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        Channel& channel = song.channels[c];
        const Step& step = channel.steps[song.row];
        if ((step.key & 0xFF) != 0) {
            startNote(channel, step, c);
        } else {
            changeWithoutNote(channel, step);
        }
        latchEffect(song, channel, step);
        endVibrato(channel, step);
    }
}
