// Song creation and release. The steps live inline in their channels and the
// channels inline in the song, so a song is one allocation.
#include "song/song.h"

#include <new>

namespace {

void initChannel(Channel& channel) {
    for (Step& step : channel.steps) step = EMPTY_STEP;
    channel.effect = NO_EFFECT;
    channel.param = 0;
    channel.volume = 0;
    channel.waveform = 0;
    channel.drumPos = DRUM_POS_SILENT;
    channel.vibPhase = 0.0;
    // A tone portamento latched before any note set a target steps by 0.
    channel.slideTarget = 0.0;
    channel.slideDistance = 0.0;
    channel.pitch = 0.0;
    channel.pitchOffset = 0.0;
    channel.oscPhase = 0.0;
}

}  // namespace

Song* createSong() {
    Song* song = new (std::nothrow) Song;
    if (song == nullptr) return nullptr;
    for (Channel& channel : song->channels) initChannel(channel);
    song->row = 0;
    song->tick = 0;
    song->sampleInTick = 0;
    song->speed = INITIAL_SPEED;
    song->breakFlag = 0;
    return song;
}

void releaseSong(Song* song) {
    delete song;
}
