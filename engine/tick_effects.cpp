// Tick effects: at the first sample of every tick, each channel's latched
// effect moves its pitch, pitch offset or volume one step.
#include "engine/tick_effects.h"

#include <cmath>

#include "engine/waveform_shapes.h"

namespace {

constexpr double PORTAMENTO_STEP = 0.02;             // semitone per unit per tick
constexpr double SLIDE_DIVISOR = 0.00909090909090909;  // 1/110: ~110/P ticks per slide
constexpr double VIBRATO_DEPTH_UNIT = 0.125;         // semitone
constexpr double VIBRATO_SPEED_UNIT = 0.016666666666666666;  // 1/60 cycle per tick
constexpr int32_t VOLUME_SLIDE_UNIT = 4;
constexpr int32_t VOLUME_CEILING = 1024;

int32_t highNibble(int32_t param) { return (param >> 4) & 0x0F; }
int32_t lowNibble(int32_t param) { return param & 0x0F; }

void arpeggio(Channel& channel, int32_t tick) {
    const int32_t r = tick % 3;
    if (r == 1) {
        channel.pitchOffset = highNibble(channel.param);
    } else if (r == 2) {
        channel.pitchOffset = lowNibble(channel.param);
    } else if (r == 0) {
        channel.pitchOffset = 0.0;
    }
}

void tonePortamento(Channel& channel) {
    const double s = channel.param * channel.slideDistance * SLIDE_DIVISOR;
    if (channel.slideTarget - s > channel.pitch) {
        channel.pitch += s;
    } else if (channel.slideTarget + s < channel.pitch) {
        channel.pitch -= s;
    } else {
        channel.pitch = channel.slideTarget;
    }
}

void vibrato(Channel& channel) {
    const int32_t hi = highNibble(channel.param);
    const int32_t lo = lowNibble(channel.param);
    channel.pitchOffset = std::sin(TWO_PI * channel.vibPhase) * lo * VIBRATO_DEPTH_UNIT;
    channel.vibPhase = std::fmod(hi * VIBRATO_SPEED_UNIT + channel.vibPhase, 1.0);
}

void volumeSlide(Channel& channel) {
    // 4 x hi - 4 x lo, written as the shifts the tracker uses.
    static_assert(VOLUME_SLIDE_UNIT == 4, "the shifts below multiply by 4");
    channel.volume += ((channel.param >> 2) & 0x3C) - (lowNibble(channel.param) << 2);
    if (channel.volume < 0) channel.volume = 0;
    if (channel.volume > VOLUME_CEILING) channel.volume = VOLUME_CEILING;
}

void applyEffect(Channel& channel, int32_t tick) {
    switch (channel.effect) {
        case '0': arpeggio(channel, tick); break;
        case '1': channel.pitchOffset += channel.param * PORTAMENTO_STEP; break;
        case '2': channel.pitchOffset -= channel.param * PORTAMENTO_STEP; break;
        case '3': tonePortamento(channel); break;
        case '4': vibrato(channel); break;
        case 'A': volumeSlide(channel); break;
        default: break;  // "C" acts in the renderer
    }
}

}  // namespace

void applyTickEffects(Song& song) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) applyEffect(song.channels[c], song.tick);
}
