// Players: a song, its settings and its render state in one record, so that
// any number of songs play side by side.
#include "engine/player.h"

#include <new>

#include "engine/block_renderer.h"
#include "engine/sample_bank.h"
#include "song/song_codec.h"

namespace {

// The drum bank is shared and read-only once filled: fill it once, whichever
// thread makes the first player (a function-local static is initialised
// exactly once, the others wait for it).
void loadDrumBankOnce() {
    static const bool loaded = (loadDrumSamples(nullptr), true);
    (void)loaded;
}

// Samples rendered and dropped per step of a seek.
constexpr int SEEK_CHUNK = 4096;

}  // namespace

Player* createPlayer(Song* song) {
    if (song == nullptr) return nullptr;
    loadDrumBankOnce();
    Player* player = new (std::nothrow) Player;
    if (player == nullptr) {
        releaseSong(song);
        return nullptr;
    }
    player->song = song;
    player->start = *song;
    for (auto& flag : player->settings.mute) flag.store(0);
    player->settings.playOnce.store(0);
    startRenderState(player->render, song, &player->settings);
    player->position = 0;
    player->patternEnds = 0;
    player->finished = false;
    return player;
}

Player* createPlayerFromBytes(const uint8_t* bytes, size_t size) {
    return createPlayer(decodeSong(bytes, size, nullptr));
}

void releasePlayer(Player* player) {
    if (player == nullptr) return;
    releaseSong(player->song);
    delete player;
}

void setPlayerMute(Player* player, int channel, bool muted) {
    if (player == nullptr || channel < 0 || channel >= CHANNEL_COUNT) return;
    player->settings.mute[channel].store(muted ? 1 : 0);
}

bool playerMuted(const Player* player, int channel) {
    if (player == nullptr || channel < 0 || channel >= CHANNEL_COUNT) return false;
    return isMuted(player->settings, channel);
}

void setPlayerPlayOnce(Player* player, bool playOnce) {
    if (player == nullptr) return;
    player->settings.playOnce.store(playOnce ? 1 : 0);
}

RenderResult renderPlayer(Player* player, int16_t* out, int count) {
    RenderResult result{0, 0};
    if (player == nullptr || out == nullptr || count <= 0 || player->finished) return result;
    while (result.samples < count) {
        bool patternEnded = false;
        const int n = renderBlockToPatternEnd(player->render, out + result.samples, count - result.samples,
                                              &patternEnded);
        result.samples += n;
        player->position += static_cast<uint64_t>(n);
        if (!patternEnded) break;
        result.patternEnds += 1;
        player->patternEnds += 1;
        // As in the plug-in, play-once is read when the pattern ends.
        if (playsOnce(player->settings)) {
            player->finished = true;
            break;
        }
    }
    return result;
}

void rewindPlayer(Player* player) {
    if (player == nullptr) return;
    *player->song = player->start;
    startRenderState(player->render, player->song, &player->settings);
    player->position = 0;
    player->patternEnds = 0;
    player->finished = false;
}

uint64_t seekPlayer(Player* player, uint64_t position) {
    if (player == nullptr) return 0;
    if (position < player->position) rewindPlayer(player);
    int16_t dropped[SEEK_CHUNK];
    while (player->position < position && !player->finished) {
        const uint64_t left = position - player->position;
        const int n = left < SEEK_CHUNK ? static_cast<int>(left) : SEEK_CHUNK;
        renderPlayer(player, dropped, n);
    }
    return player->position;
}
