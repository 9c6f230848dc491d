// One song as plk play plays it.
#include "tools/plk/song_playback.h"

#include "engine/output_format.h"

namespace {

// Lengths are measured a day of sound at a time: the clock runs a tick at a
// time, and a day is some 4.3 million ticks, a fraction of a second.
constexpr uint64_t MEASURE_STEP = 24ull * 3600 * SAMPLE_RATE;

void measureEnd(SongPlayback* playback, uint64_t limit) {
    playback->measuredTo = limit;
    playback->end = SongLength{LENGTH_BEYOND_LIMIT, 0, 0, 0};
    if (playback->passLimit > 0) playback->end = lengthOfPasses(playback->player->start, playback->passLimit, limit);
}

// A song longer than measured so far is measured on as far as `position`
// and a day beyond.
void measureBeyond(SongPlayback* playback, uint64_t position) {
    if (playback->passLimit == 0 || playback->end.kind != LENGTH_BEYOND_LIMIT) return;
    if (position < playback->measuredTo) return;
    uint64_t limit = playback->measuredTo;
    while (limit <= position) limit += limit < MEASURE_STEP ? MEASURE_STEP : limit;
    measureEnd(playback, limit);
}

}  // namespace

SongPlayback startPlayback(Player* player, uint64_t passes) {
    SongPlayback playback{player, passes, {}, 0, 0, {}};
    measureEnd(&playback, MEASURE_STEP);
    const SongLength first = lengthOfPasses(player->start, 1, MEASURE_STEP);
    if (first.kind == LENGTH_ENDS) playback.passLength = first.samples;
    return playback;
}

void releasePlayback(SongPlayback* playback) {
    releasePlayer(playback->player);
    playback->player = nullptr;
    playback->marks.clear();
}

bool playbackEnd(const SongPlayback& playback, uint64_t* end) {
    if (playback.passLimit == 0) return false;
    if (playback.end.kind == LENGTH_ENDS) {
        *end = playback.end.samples;
        return true;
    }
    if (playback.end.kind == LENGTH_CLOCK_STOPS) {
        *end = playback.end.clockStopsAt;
        return true;
    }
    return false;
}

bool playbackEnded(const SongPlayback& playback) {
    uint64_t end = 0;
    return playbackEnd(playback, &end) && playback.player->position >= end;
}

int nextPieceSamples(const SongPlayback& playback) {
    const uint64_t position = playback.player->position;
    uint64_t piece = SAMPLES_PER_TICK - position % SAMPLES_PER_TICK;
    uint64_t end = 0;
    if (playbackEnd(playback, &end) && end > position && end - position < piece) piece = end - position;
    return static_cast<int>(piece);
}

int renderPlayback(SongPlayback* playback, int16_t* out, int room, uint64_t outputAt) {
    Player* player = playback->player;
    measureBeyond(playback, player->position + SAMPLES_PER_TICK);
    if (room <= 0 || playbackEnded(*playback)) return 0;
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

bool seekPlayback(SongPlayback* playback, uint64_t position) {
    measureBeyond(playback, position);
    uint64_t end = 0;
    if (playbackEnd(*playback, &end) && position >= end) return false;
    seekPlayer(playback->player, position);
    return true;
}

bool passStart(const SongPlayback& playback, uint64_t pass, uint64_t* start) {
    if (pass <= 1) {
        *start = 0;
        return true;
    }
    const SongLength before = lengthOfPasses(playback.player->start, pass - 1, playback.player->position + MEASURE_STEP);
    if (before.kind != LENGTH_ENDS) return false;
    *start = before.samples;
    return true;
}

void togglePlayOnce(SongPlayback* playback, uint64_t heardPass) {
    if (playback->passLimit > 0) {
        playback->passLimit = 0;
    } else {
        // The render may be a few milliseconds into the next pass already.
        const uint64_t rendering = playback->player->patternEnds + 1;
        playback->passLimit = heardPass > rendering ? heardPass : rendering;
    }
    measureEnd(playback, playback->player->position + MEASURE_STEP);
}
