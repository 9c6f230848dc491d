// One song as plk play plays it.
#include "tools/plk/song_playback.h"

#include "engine/output_format.h"

namespace {

// Lengths are measured up to a day of sound: the clock runs a tick at a
// time, and a day is some 4.3 million ticks, a fraction of a second.
constexpr uint64_t MEASURE_LIMIT = 24ull * 3600 * SAMPLE_RATE;

void measureEnd(SongPlayback* playback) {
    playback->end = SongLength{LENGTH_BEYOND_LIMIT, 0, 0, 0};
    if (playback->passLimit > 0) playback->end = lengthOfPasses(playback->player->start, playback->passLimit, MEASURE_LIMIT);
}

// The sample the song stops at before its passes end: where its clock
// stops, when it stops first.
bool stopsAtClockStop(const SongPlayback& playback, uint64_t* at) {
    if (playback.passLimit == 0 || playback.end.kind != LENGTH_CLOCK_STOPS) return false;
    *at = playback.end.clockStopsAt;
    return true;
}

}  // namespace

SongPlayback startPlayback(Player* player, uint64_t passes) {
    SongPlayback playback{player, passes, {}, 0, {}};
    measureEnd(&playback);
    const SongLength first = lengthOfPasses(player->start, 1, MEASURE_LIMIT);
    if (first.kind == LENGTH_ENDS) playback.passLength = first.samples;
    return playback;
}

void releasePlayback(SongPlayback* playback) {
    releasePlayer(playback->player);
    playback->player = nullptr;
    playback->marks.clear();
}

bool playbackEnded(const SongPlayback& playback) {
    uint64_t stop = 0;
    if (stopsAtClockStop(playback, &stop) && playback.player->position >= stop) return true;
    return playback.player->finished;
}

int nextPieceSamples(const SongPlayback& playback) {
    const uint64_t position = playback.player->position;
    uint64_t piece = SAMPLES_PER_TICK - position % SAMPLES_PER_TICK;
    uint64_t stop = 0;
    if (stopsAtClockStop(playback, &stop) && stop > position && stop - position < piece) piece = stop - position;
    return static_cast<int>(piece);
}

int renderPlayback(SongPlayback* playback, int16_t* out, int room, uint64_t outputAt) {
    Player* player = playback->player;
    if (room <= 0 || playbackEnded(*playback)) return 0;
    // Play-once during the last pass makes the player stop right after the
    // sample at which that pass ends.
    setPlayerPlayOnce(player, playback->passLimit > 0 && player->patternEnds + 1 >= playback->passLimit);
    uint64_t wanted = static_cast<uint64_t>(nextPieceSamples(*playback));
    if (wanted > static_cast<uint64_t>(room)) wanted = static_cast<uint64_t>(room);
    playback->marks.push_back(OutputMark{outputAt, player->position, player->song->row, player->patternEnds});
    return renderPlayer(player, out, static_cast<int>(wanted)).samples;
}

HeardPoint heardPoint(SongPlayback* playback, uint64_t heardOutput) {
    std::deque<OutputMark>& marks = playback->marks;
    if (marks.empty()) return HeardPoint{playback->player->position, playback->player->song->row, 1};
    while (marks.size() > 1 && marks[1].outputAt <= heardOutput) marks.pop_front();
    const OutputMark& mark = marks.front();
    uint64_t position = mark.position;
    if (heardOutput > mark.outputAt) {
        // Within the mark's samples: those up to the next mark (the next
        // mark may start elsewhere, after a seek), or up to what was
        // rendered.
        const uint64_t limit = marks.size() > 1 ? mark.position + (marks[1].outputAt - mark.outputAt)
                                                : playback->player->position;
        position += heardOutput - mark.outputAt;
        if (position > limit) position = limit;
    }
    return HeardPoint{position, mark.row, mark.patternEnds + 1};
}

bool playbackEnd(const SongPlayback& playback, uint64_t* end) {
    if (stopsAtClockStop(playback, end)) return true;
    if (playback.passLimit == 0 || playback.end.kind != LENGTH_ENDS) return false;
    *end = playback.end.samples;
    return true;
}

bool seekPlayback(SongPlayback* playback, uint64_t position) {
    uint64_t end = 0;
    if (playbackEnd(*playback, &end) && position >= end) return false;
    // Off while seeking: the seek would stop at the next pattern end.
    setPlayerPlayOnce(playback->player, false);
    seekPlayer(playback->player, position);
    return true;
}

bool passStart(const SongPlayback& playback, uint64_t pass, uint64_t* start) {
    if (pass <= 1) {
        *start = 0;
        return true;
    }
    const SongLength before = lengthOfPasses(playback.player->start, pass - 1, MEASURE_LIMIT);
    if (before.kind != LENGTH_ENDS) return false;
    *start = before.samples;
    return true;
}

void togglePlayOnce(SongPlayback* playback, uint64_t heardPass) {
    if (playback->player->finished) return;
    if (playback->passLimit > 0) {
        playback->passLimit = 0;
    } else {
        // The render may be a few milliseconds into the next pass already.
        const uint64_t rendering = playback->player->patternEnds + 1;
        playback->passLimit = heardPass > rendering ? heardPass : rendering;
    }
    measureEnd(playback);
}
