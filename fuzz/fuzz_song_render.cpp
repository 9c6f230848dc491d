// A song file from anywhere, played for a short stretch through a Player and
// checked three ways: every sample the player gives (in blocks of odd sizes,
// across tick boundaries, with some channels muted in half the inputs)
// equals the plain per-sample renderer's, after a seek too; the pattern ends come exactly where the song length computation
// puts them; the clock and voices stay in their ranges and every mixed value
// converts to a sample without overflow; the clock stops exactly where the
// length computation says it does.
//
// A few thousand samples an input: five ticks, a few rows at the initial
// speed, a whole pattern or several at speed 0 or with an early "D". The
// long stretches at speed 15 add nothing the clock check does not already
// say, and would leave the fuzzer only a few runs a second.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/player.h"
#include "engine/renderer.h"
#include "engine/sample_conversion.h"
#include "engine/song_clock.h"
#include "engine/song_length.h"
#include "fuzz/song_checks.h"

using namespace song_checks;

namespace {

constexpr int RENDER_SAMPLES = 4410;
// Pattern ends whose places are computed and checked.
constexpr int CHECKED_PASSES = 4;
// Block sizes in turn: single samples, a tick and one either side of it,
// and sizes that meet the tick boundaries at ever other places.
constexpr int BLOCK_SIZES[] = {1, 881, 882, 883, 7, 64, 1000, 300, 2};

// The plain renderer's samples, the reference for the player's.
struct Reference {
    int16_t samples[RENDER_SAMPLES];
};

// `muted`: bit c set mutes channel c, for the whole render.
void renderReference(const Song& start, unsigned muted, Reference& reference) {
    static Song song;
    static PlayerSettings settings;  // looping
    static RenderState state;
    song = start;
    for (int c = 0; c < CHANNEL_COUNT; ++c) settings.mute[c].store((muted >> c) & 1u);
    startRenderState(state, &song, &settings);
    int32_t done = 0;
    for (int n = 0; n < RENDER_SAMPLES; ++n) {
        const double mix = renderSample(state, &done);
        if (!convertsToInt32(mix)) fail("mix outside the 32-bit range", n, mix);
        reference.samples[n] = toPcm16(mix);
        checkClock(song, n);
        if (song.sampleInTick == 0) checkVoices(song, n);
    }
}

// The places of the first pattern ends within the render: endsAt[k] is the
// sample count up to and including the (k+1)th end. `complete` when no
// further end comes within the render; `stopsAt` is where the clock stops
// for good, when the length computation found that first.
struct PatternEnds {
    uint64_t endsAt[CHECKED_PASSES];
    int known;
    bool complete;
    bool clockStops;
    uint64_t stopsAt;
};

PatternEnds computedEnds(const Song& start) {
    PatternEnds ends{{}, 0, false, false, 0};
    while (ends.known < CHECKED_PASSES) {
        const SongLength length = lengthOfPasses(start, static_cast<uint64_t>(ends.known) + 1, RENDER_SAMPLES);
        if (length.kind != LENGTH_ENDS) {
            ends.complete = true;
            ends.clockStops = length.kind == LENGTH_CLOCK_STOPS;
            ends.stopsAt = length.clockStopsAt;
            // Every end within the limit is counted, and none past it.
            if (length.passesEnded != static_cast<uint64_t>(ends.known))
                fail("a computed length counts other pattern ends", ends.known, static_cast<double>(length.passesEnded));
            return ends;
        }
        if (length.samples == 0 || length.samples > RENDER_SAMPLES ||
            (ends.known > 0 && length.samples <= ends.endsAt[ends.known - 1]))
            fail("a computed pass length out of order", ends.known, static_cast<double>(length.samples));
        ends.endsAt[ends.known++] = length.samples;
    }
    // More than the checked ends come within the render (speed 0 races
    // through the rows until its first tick is over): does the clock stop?
    const SongLength all = lengthOfPasses(start, UINT64_MAX, RENDER_SAMPLES);
    ends.clockStops = all.kind == LENGTH_CLOCK_STOPS;
    ends.stopsAt = all.clockStopsAt;
    return ends;
}

// The clock of a player that has rendered `position` samples is stopped
// exactly from where the length computation says it stops.
void checkClockStop(const PatternEnds& ends, uint64_t position, const Song& song) {
    const bool stopped = clockStopped(song);
    if (stopped != (ends.clockStops && position >= ends.stopsAt))
        fail(stopped ? "the clock stopped where the length computation has it running"
                     : "the clock runs where the length computation has it stopped",
             static_cast<long long>(position), static_cast<double>(ends.stopsAt));
}

// The pattern ends a player must have counted once it has rendered `position` samples.
void checkEndsCounted(const PatternEnds& ends, uint64_t position, uint64_t counted) {
    uint64_t expected = 0;
    for (int k = 0; k < ends.known; ++k) expected += ends.endsAt[k] <= position ? 1 : 0;
    const bool exact = ends.complete || position < ends.endsAt[CHECKED_PASSES - 1];
    if (exact ? counted != expected : counted < expected)
        fail("the player's pattern ends differ from the computed lengths", static_cast<long long>(position),
             static_cast<double>(counted));
}

void checkFirstPassTiming(const Song& start, const PatternEnds& ends) {
    if (ends.known == 0) return;
    const PassTiming timing = firstPassTiming(start);
    if (timing.samples != ends.endsAt[0])
        fail("the first pass's timing differs from its length", -1, static_cast<double>(timing.samples));
}

// Renders through the player in blocks from its position to `until`,
// comparing with the reference and checking the clock and the end count.
void renderAndCompare(Player* player, const Reference& reference, const PatternEnds& ends, uint64_t until,
                      size_t* blockTurn) {
    int16_t block[1000 + 883];
    while (playerPosition(player) < until && !playerFinished(player)) {
        const int size = BLOCK_SIZES[(*blockTurn)++ % (sizeof BLOCK_SIZES / sizeof BLOCK_SIZES[0])];
        const uint64_t left = until - playerPosition(player);
        const int count = left < static_cast<uint64_t>(size) ? static_cast<int>(left) : size;
        const uint64_t from = playerPosition(player);
        const RenderResult result = renderPlayer(player, block, count);
        if (result.samples < 0 || result.samples > count || playerPosition(player) != from + result.samples)
            fail("the player's count and position disagree", static_cast<long long>(from), result.samples);
        if (result.samples < count && !playerFinished(player))
            fail("a short render from a player that has not finished", static_cast<long long>(from), result.samples);
        if (std::memcmp(block, reference.samples + from, sizeof block[0] * result.samples) != 0)
            fail("the player's samples differ from the plain renderer's", static_cast<long long>(from), count);
        const Song& song = *playerRenderState(player)->song;
        checkClock(song, static_cast<long long>(playerPosition(player)));
        if (song.sampleInTick == 0) checkVoices(song, static_cast<long long>(playerPosition(player)));
        checkEndsCounted(ends, playerPosition(player), playerPatternEnds(player));
        checkClockStop(ends, playerPosition(player), song);
    }
}

// The choices an input makes beside its song, from a hash of its bytes so
// that the fuzzer varies them: the channels muted from the start (in one
// input of two) and where to seek back to.
uint32_t hashOf(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

unsigned mutedChannels(uint32_t hash) { return (hash & 0x10u) != 0 ? (hash >> 5) & 0xFu : 0u; }

// Any place up to where the first run stopped, or before it when the player
// finished there (a finished player stays finished where it is).
uint64_t seekTarget(uint32_t hash, const Player& player) {
    const uint64_t position = playerPosition(&player);
    const uint64_t places = playerFinished(&player) ? position : position + 1;
    return places == 0 ? 0 : (hash >> 9) % places;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Player* player = createPlayer(decodeSong(data, size, nullptr));
    if (player == nullptr) return 0;
    const uint32_t hash = hashOf(data, size);
    // Mutes set before the first render hold from the first sample in both
    // renderers (later changes take effect from the next span, at most a
    // tick later, which the plain renderer does not copy).
    const unsigned muted = mutedChannels(hash);
    for (int c = 0; c < CHANNEL_COUNT; ++c) setPlayerMute(player, c, ((muted >> c) & 1u) != 0);
    static Reference reference;
    renderReference(playerTimeline(player)->loaded, muted, reference);
    const PatternEnds ends = computedEnds(playerTimeline(player)->loaded);
    checkFirstPassTiming(playerTimeline(player)->loaded, ends);
    size_t blockTurn = 0;

    // Play-once: the player finishes exactly where the first pass ends.
    setPlayerPlayOnce(player, true);
    renderAndCompare(player, reference, ends, RENDER_SAMPLES, &blockTurn);
    const bool ended = ends.known > 0;
    if (playerFinished(player) != ended || (ended && playerPosition(player) != ends.endsAt[0]))
        fail("play-once did not finish where the first pass ends", static_cast<long long>(playerPosition(player)),
             static_cast<double>(ended ? ends.endsAt[0] : 0));
    int16_t nothing[1] = {0};
    if (playerFinished(player) && renderPlayer(player, nothing, 1).samples != 0)
        fail("a finished player rendered more", static_cast<long long>(playerPosition(player)), 1);

    // Looping from a place before that, reached by a seek (a rewind and a
    // silent render), to the end of the stretch.
    setPlayerPlayOnce(player, false);
    const uint64_t target = seekTarget(hash, *player);
    if (seekPlayer(player, target) != target || playerPosition(player) != target || playerFinished(player))
        fail("the seek did not reach its place", static_cast<long long>(target),
             static_cast<double>(playerPosition(player)));
    renderAndCompare(player, reference, ends, RENDER_SAMPLES, &blockTurn);
    if (playerPosition(player) != RENDER_SAMPLES) fail("a looping player stopped", static_cast<long long>(playerPosition(player)), 0);
    releasePlayer(player);
    return 0;
}
