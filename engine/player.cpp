// Players: a song, its settings and its render state in one record, so that
// any number of songs play side by side.
#include "engine/player.h"

#include <new>

#include "engine/block_renderer.h"
#include "engine/sample_bank.h"
#include "song/song_codec.h"

// Makes, renders, seeks and frees players, each a heap record that owns its song and timeline. The
// render state inside points at that song and at the record's own settings. makePlayer decodes
// bytes, applies the acceptance rule and hands the song to createPlayer. Rendering goes through
// renderPlayer, which advances the position and pattern ends and may set finished. seekPlayer is
// built on renderPlayer and rewindPlayer, so those counts stay in step with the song.
struct Player {
    Song* song;              // playing, owned
    SongTimeline* timeline;  // of the song as it was made (also for rewinding), owned
    PlayerSettings settings;
    RenderState render;
    uint64_t position;       // samples rendered since the start
    uint64_t patternEnds;    // pattern ends rendered since the start
    bool finished;           // a play-once song ended; renders give nothing more
};

namespace {

// The drum bank is shared and read-only once filled: fill it once, whichever
// thread makes the first player (a function-local static is initialised
// exactly once, the others wait for it).
void loadDrumBankOnce() {
    // The comma expression turns the call into a bool initialiser, so the static's one-time
    // initialisation runs it.
    static const bool loaded = (loadDrumSamples(nullptr), true);
    (void)loaded;
}

// Samples rendered and dropped per step of a seek.
constexpr int SEEK_CHUNK = 4096;

bool accepts(SongAcceptance acceptance, SongDataState state) {
    switch (acceptance) {
        case ACCEPT_ANY_SONG_DATA: return true;
        case REFUSE_NO_SONG_DATA: return state != SONG_DATA_NOT_FOUND;
        case REFUSE_DAMAGED_SONG_DATA: return state == SONG_DATA_INTACT;
    }
    // Reached only by a value outside the three enumerators, which is held to the strictest rule.
    return state == SONG_DATA_INTACT;
}

}  // namespace

Player* createPlayer(Song* song) {
    if (song == nullptr) return nullptr;
    loadDrumBankOnce();
    Player* player = new (std::nothrow) Player;
    if (player == nullptr) {
        releaseSong(song);
        return nullptr;
    }
    // Taken before anything renders: rendering moves the song, and rewindPlayer needs its state as
    // loaded.
    player->timeline = makeSongTimeline(*song);
    if (player->timeline == nullptr) {
        delete player;
        // The song was handed over with the call, so it is released on failure too; the caller
        // must not touch it again.
        releaseSong(song);
        return nullptr;
    }
    player->song = song;
    for (auto& flag : player->settings.mute) flag.store(0);
    player->settings.playOnce.store(0);
    startRenderState(player->render, song, &player->settings);
    player->position = 0;
    player->patternEnds = 0;
    player->finished = false;
    return player;
}

MadePlayer makePlayer(const uint8_t* bytes, size_t size, SongAcceptance acceptance) {
    // Starts as out of memory, so a null from decodeSong or createPlayer needs no further
    // assignment.
    MadePlayer made{nullptr, PLAYER_OUT_OF_MEMORY, SongDecodeReport{SONG_DATA_NOT_FOUND, 0}};
    Song* song = decodeSong(bytes, size, &made.report);
    if (song == nullptr) return made;
    if (!accepts(acceptance, made.report.state)) {
        // No player has taken the song yet, so it is released here.
        releaseSong(song);
        made.outcome = PLAYER_REFUSED;
        return made;
    }
    made.player = createPlayer(song);
    if (made.player != nullptr) made.outcome = PLAYER_MADE;
    return made;
}

Player* createPlayerFromBytes(const uint8_t* bytes, size_t size) {
    return makePlayer(bytes, size, ACCEPT_ANY_SONG_DATA).player;
}

void releasePlayer(Player* player) {
    if (player == nullptr) return;
    releaseSong(player->song);
    releaseSongTimeline(player->timeline);
    delete player;
}

uint64_t playerPosition(const Player* player) { return player != nullptr ? player->position : 0; }

uint64_t playerPatternEnds(const Player* player) { return player != nullptr ? player->patternEnds : 0; }

// Read from the live song, which the renderer moves; hence the thread rule in the header.
int32_t playerRow(const Player* player) { return player != nullptr ? player->song->row : 0; }

int32_t playerTick(const Player* player) { return player != nullptr ? player->song->tick : 0; }

int32_t playerSpeed(const Player* player) { return player != nullptr ? player->song->speed : 0; }

bool playerFinished(const Player* player) { return player != nullptr && player->finished; }

const SongTimeline* playerTimeline(const Player* player) { return player != nullptr ? player->timeline : nullptr; }

RenderState* playerRenderState(Player* player) { return player != nullptr ? &player->render : nullptr; }

void setPlayerMute(Player* player, int channel, bool muted) {
    if (player == nullptr || channel < 0 || channel >= CHANNEL_COUNT) return;
    player->settings.mute[channel].store(muted ? 1 : 0);
}

bool playerMuted(const Player* player, int channel) {
    if (player == nullptr || channel < 0 || channel >= CHANNEL_COUNT) return false;
    return isMuted(player->settings, channel);
}

bool playerPlaysOnce(const Player* player) { return player != nullptr && playsOnce(player->settings); }

// Clearing the flag does not revive a finished player; only a rewind resets finished.
void setPlayerPlayOnce(Player* player, bool playOnce) {
    if (player == nullptr) return;
    player->settings.playOnce.store(playOnce ? 1 : 0);
}

RenderResult renderPlayer(Player* player, int16_t* out, int count) {
    RenderResult result{0, 0};
    if (player == nullptr || out == nullptr || count <= 0 || player->finished) return result;
    // Each block stops at a pattern end at the latest, so one call may need several. With count
    // 1000 and a pattern end after 300 samples, the second block asks for 700 at out + 300.
    while (result.samples < count) {
        bool patternEnded = false;
        const int n = renderBlockToPatternEnd(player->render, out + result.samples, count - result.samples,
                                              &patternEnded);
        result.samples += n;
        player->position += static_cast<uint64_t>(n);
        if (!patternEnded) break;
        result.patternEnds += 1;
        // Counted before the play-once test, so the end that finishes a song is included.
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
    *player->song = player->timeline->loaded;
    // The song was overwritten in place, so its pointer is unchanged; this clears the phase step
    // memo.
    startRenderState(player->render, player->song, &player->settings);
    player->position = 0;
    player->patternEnds = 0;
    player->finished = false;
}

uint64_t seekPlayer(Player* player, uint64_t position) {
    if (player == nullptr) return 0;
    // Rendering only goes forward, so an earlier target starts over. From 10000 to 5000 it
    // rewinds, then renders 4096 and 904 samples. A target equal to the position renders nothing.
    if (position < player->position) rewindPlayer(player);
    int16_t dropped[SEEK_CHUNK];
    while (player->position < position && !player->finished) {
        const uint64_t left = position - player->position;
        // Compared in 64 bits first; the cast happens only below 4096, so a distant target cannot
        // overflow int.
        const int n = left < SEEK_CHUNK ? static_cast<int>(left) : SEEK_CHUNK;
        renderPlayer(player, dropped, n);
    }
    return player->position;
}
