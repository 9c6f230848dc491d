// A song's bytes from anywhere, played the way the web module plays them:
// a player made from the bytes (createPlayerFromBytes, and the module's own
// path, makePlayer refusing broken data unless asked to play it), then what a listener does with it: short
// renders, mutes on and off, play-once, small seeks either way, a rewind,
// the release. Natively, under the sanitizers.
//
// The last bytes of the input are also the listener's script, one action a
// byte, so that the fuzzer varies the actions with the song. Both players
// follow the script side by side and must give the same samples; each call
// must keep its word (counts, positions, flags read back, nothing written
// past the samples it reports).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/player.h"
#include "fuzz/song_checks.h"

using namespace song_checks;

namespace {

constexpr size_t SCRIPT_BYTES = 8;
constexpr int MAX_BLOCK = 31 * 31 + 1;
constexpr int SEEK_UNIT = 61;
constexpr int16_t UNWRITTEN = 0x5A5A;

struct Listener {
    Player* players[2];  // from createPlayerFromBytes; from the module's path (may be null)
    bool playOnceSet;    // play-once has been on at some time since the last rewind
};

void checkPlayer(const Listener& listener, Player& player, long long step) {
    checkClock(*playerRenderState(&player)->song, step);
    const bool finished = playerFinished(&player);
    if (finished && playerPatternEnds(&player) == 0) fail("finished before any pattern end", step, 0);
    if (finished && !listener.playOnceSet) fail("finished with play-once never set", step, 0);
}

void checkSame(const Player& a, const Player& b, long long step) {
    if (playerPosition(&a) != playerPosition(&b) || playerPatternEnds(&a) != playerPatternEnds(&b) ||
        playerFinished(&a) != playerFinished(&b))
        fail("the two players disagree on where they are", step, static_cast<double>(playerPosition(&a)));
}

void render(Listener& listener, int count, long long step) {
    int16_t blocks[2][MAX_BLOCK + 1];
    int written[2] = {0, 0};
    for (int p = 0; p < 2; ++p) {
        Player* player = listener.players[p];
        if (player == nullptr) continue;
        for (int16_t& sample : blocks[p]) sample = UNWRITTEN;
        const uint64_t from = playerPosition(player);
        const RenderResult result = renderPlayer(player, blocks[p], count);
        written[p] = result.samples;
        if (count <= 0 ? result.samples != 0 : result.samples < 0 || result.samples > count)
            fail("a render reports a count it was not asked for", step, result.samples);
        if (playerPosition(player) != from + static_cast<uint64_t>(result.samples))
            fail("a render moved the position by other than its samples", step, result.samples);
        if (result.samples < count && !playerFinished(player)) fail("a short render without the end", step, result.samples);
        for (int i = result.samples; i <= MAX_BLOCK; ++i) {
            if (blocks[p][i] != UNWRITTEN) fail("a render wrote past the samples it reported", step, i);
        }
        checkPlayer(listener, *player, step);
    }
    if (listener.players[1] != nullptr) {
        if (written[0] != written[1] ||
            std::memcmp(blocks[0], blocks[1], sizeof blocks[0][0] * static_cast<size_t>(written[0] > 0 ? written[0] : 0)))
            fail("the two players rendered different samples", step, written[0]);
        checkSame(*listener.players[0], *listener.players[1], step);
    }
}

void mute(Listener& listener, int channel, bool muted, long long step) {
    for (Player* player : listener.players) {
        if (player == nullptr) continue;
        bool before[CHANNEL_COUNT];
        for (int c = 0; c < CHANNEL_COUNT; ++c) before[c] = playerMuted(player, c);
        setPlayerMute(player, channel, muted);
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            const bool expected = c == channel ? muted : before[c];
            if (playerMuted(player, c) != expected) fail("a mute flag reads back otherwise", step, c);
        }
        if (playerMuted(player, channel) && (channel < 0 || channel >= CHANNEL_COUNT))
            fail("a channel that does not exist reads as muted", step, channel);
    }
}

void playOnce(Listener& listener, bool on) {
    for (Player* player : listener.players) setPlayerPlayOnce(player, on);
    if (on) listener.playOnceSet = true;
}

void seek(Listener& listener, uint64_t target, long long step) {
    for (Player* player : listener.players) {
        if (player == nullptr) continue;
        const uint64_t reached = seekPlayer(player, target);
        if (reached != playerPosition(player)) fail("a seek returned other than the position", step, static_cast<double>(reached));
        if (reached > target || (reached < target && !playerFinished(player)))
            fail("a seek stopped elsewhere than asked", step, static_cast<double>(reached));
        checkPlayer(listener, *player, step);
    }
    if (listener.players[1] != nullptr) checkSame(*listener.players[0], *listener.players[1], step);
}

void rewind(Listener& listener, long long step) {
    for (Player* player : listener.players) {
        rewindPlayer(player);
        if (player != nullptr && (playerPosition(player) != 0 || playerPatternEnds(player) != 0 || playerFinished(player)))
            fail("a rewind left the player elsewhere than the start", step, 0);
    }
    listener.playOnceSet = playerPlaysOnce(listener.players[0]);
}

// One action of the script: the low three bits choose it, the rest is its argument.
void act(Listener& listener, uint8_t action, long long step) {
    const int arg = action >> 3;
    const uint64_t position = playerPosition(listener.players[0]);
    switch (action & 7) {
        case 0:
        case 1: render(listener, arg * arg + 1, step); break;
        case 2: mute(listener, (arg & 7) - 2, (arg & 8) != 0, step); break;  // channels -2..5
        case 3: playOnce(listener, (arg & 1) != 0); break;
        case 4: seek(listener, position + static_cast<uint64_t>(arg) * SEEK_UNIT, step); break;
        case 5: {
            const uint64_t back = static_cast<uint64_t>(arg) * SEEK_UNIT;
            seek(listener, position > back ? position - back : 0, step);
            break;
        }
        case 6: rewind(listener, step); break;
        default: render(listener, -arg, step); break;  // nothing asked: nothing given
    }
}

// Calls without a player do nothing, as the module's null checks promise.
void checkNullPlayer() {
    int16_t out[1] = {UNWRITTEN};
    setPlayerMute(nullptr, 0, true);
    setPlayerPlayOnce(nullptr, true);
    rewindPlayer(nullptr);
    releasePlayer(nullptr);
    if (renderPlayer(nullptr, out, 1).samples != 0 || out[0] != UNWRITTEN || seekPlayer(nullptr, 10) != 0 ||
        playerMuted(nullptr, 0))
        fail("a call without a player did something", -1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    checkNullPlayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t scriptLength = size < SCRIPT_BYTES ? size : SCRIPT_BYTES;
    const uint8_t* script = data + size - scriptLength;

    Listener listener{{createPlayerFromBytes(data, size), nullptr}, false};
    if (listener.players[0] == nullptr) return 0;
    const bool playBadData = scriptLength > 0 && (script[0] & 0x80) != 0;
    const MadePlayer made = makePlayer(data, size, playBadData ? ACCEPT_ANY_SONG_DATA : REFUSE_DAMAGED_SONG_DATA);
    const SongDecodeReport report = made.report;
    listener.players[1] = made.player;
    const bool refusable = report.state != SONG_DATA_INTACT && !playBadData;
    if (made.outcome != PLAYER_OUT_OF_MEMORY && (made.outcome == PLAYER_REFUSED) != refusable)
        fail("the acceptance rule was not kept", -1, static_cast<double>(report.state));
    if (listener.players[1] != nullptr &&
        !sameSteps(playerTimeline(listener.players[0])->loaded, playerTimeline(listener.players[1])->loaded))
        fail("the two doors to a player built other songs", -1, report.streamBytes);

    render(listener, MAX_BLOCK, -1);
    for (size_t i = 0; i < scriptLength; ++i) act(listener, script[i], static_cast<long long>(i));
    for (Player* player : listener.players) releasePlayer(player);
    return 0;
}
