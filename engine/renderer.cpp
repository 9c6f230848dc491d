// The per-sample renderer. The phase step of a voice is a pow() of its pitch,
// and the pitch changes at most once per tick, so each voice keeps the last
// step it computed; the phase wrap is a plain subtraction while the sum stays
// below 2. Both give the same bits as computing everything afresh.
#include "engine/renderer.h"

#include "engine/drum_voice.h"
#include "engine/row.h"
#include "engine/song_clock.h"
#include "engine/synth_voice.h"
#include "engine/tick_effects.h"
#include "engine/waveform_shapes.h"

namespace {

double synthVoice(RenderState& state, int channelIndex) {
    const Song& song = *state.song;
    Channel& channel = state.song->channels[channelIndex];
    const double v = waveform_shapes::value(voiceWaveform(song, channel, channelIndex), channel.oscPhase);
    const double level = voiceLevel(v, volumeScale(channel.volume));
    const double step = phaseStep(state.phaseSteps[channelIndex], channel.pitchOffset + channel.pitch);
    channel.oscPhase = nextPhase(step, channel.oscPhase);
    return level;
}

// False when the drum is silent.
bool drumVoice(const PlayerSettings& settings, Channel& channel, double* value) {
    const DrumSlot* slot = drumSlot(channel);
    if (!drumSounding(channel, slot)) return false;
    if (isMuted(settings, CHANNEL_DRUMS)) return false;
    *value = slot->samples[channel.drumPos] * DRUM_GAIN;
    channel.drumPos += 1;
    return true;
}

}  // namespace

double renderSample(RenderState& state, int32_t* done) {
    Song& song = *state.song;
    const PlayerSettings& settings = *state.settings;
    if (song.sampleInTick == 0) {
        applyTickEffects(song);
        if (song.tick == 0) startRow(song);
    }
    double sum = 0.0;
    for (int c = 0; c < SYNTH_CHANNELS; ++c) {
        if (isMuted(settings, c)) continue;
        sum += synthVoice(state, c);
    }
    double drum = 0.0;
    if (drumVoice(settings, song.channels[CHANNEL_DRUMS], &drum)) sum += drum;
    if (advanceClock(song) && playsOnce(settings)) *done = 1;
    return sum;
}
