// One song as plk play plays it.
#include "tools/plk/song_playback.h"

#include "engine/output_format.h"

namespace {

// Follows one song from its player to the listener's ear and works out where it ends.
// renderPlayback renders at most one tick at a time and notes in marks which song position each
// piece starts at; heardPoint later looks up the device's output count in those marks.
// seekPlayback moves the player, and togglePlayOnce changes passLimit. The end is stored rather
// than computed on each query, so findEnd must run again whenever passLimit changes.
void findEnd(SongPlayback* playback) {
    playback->end = StreamEnd{STREAM_NEVER_ENDS, 0, 0};
    if (playback->passLimit > 0)
        playback->end = streamEndOf(*playerTimeline(playback->player), playback->passLimit, ENDLESS_FROM_SAMPLES);
}

}  // namespace

SongPlayback startPlayback(Player* player, uint64_t passes) {
    SongPlayback playback{player, passes, {}, playerTimeline(player)->firstPass.samples, {}, false, 0, {}};
    findEnd(&playback);
    return playback;
}

void releasePlayback(SongPlayback* playback) {
    releasePlayer(playback->player);
    playback->player = nullptr;
    playback->marks.clear();
}

bool playbackEnd(const SongPlayback& playback, uint64_t* end) {
    if (playback.passLimit == 0) return false;
    if (playback.end.kind != STREAM_ENDS_AFTER_PASSES && playback.end.kind != STREAM_ENDS_WHERE_CLOCK_STOPS) return false;
    *end = playback.end.sample;
    return true;
}

bool playbackEnded(const SongPlayback& playback) {
    uint64_t end = 0;
    return playbackEnd(playback, &end) && playerPosition(playback.player) >= end;
}

int nextPieceSamples(const SongPlayback& playback) {
    const uint64_t position = playerPosition(playback.player);
    // At a tick boundary the remainder is 0 and the piece is a whole tick. Were a tick 100
    // samples, position 250 would give 50, and an end at 270 would cut that to 20.
    uint64_t piece = SAMPLES_PER_TICK - position % SAMPLES_PER_TICK;
    uint64_t end = 0;
    // Testing end > position first keeps the unsigned subtraction from wrapping around.
    if (playbackEnd(playback, &end) && end > position && end - position < piece) piece = end - position;
    return static_cast<int>(piece);
}

int renderPlayback(SongPlayback* playback, int16_t* out, int room, uint64_t outputAt) {
    Player* player = playback->player;
    if (room <= 0 || playbackEnded(*playback)) return 0;
    uint64_t wanted = static_cast<uint64_t>(nextPieceSamples(*playback));
    if (wanted > static_cast<uint64_t>(room)) wanted = static_cast<uint64_t>(room);
    // Noted before rendering, since renderPlayer moves the player on and the mark has to describe
    // the first sample of the piece.
    playback->marks.push_back(OutputMark{outputAt, playerPosition(player), playerRow(player), playerPatternEnds(player)});
    return renderPlayer(player, out, static_cast<int>(wanted)).samples;
}

HeardPoint heardPoint(SongPlayback* playback, uint64_t heardOutput) {
    std::deque<OutputMark>& marks = playback->marks;
    if (marks.empty()) return HeardPoint{playerPosition(playback->player), playerRow(playback->player), 1};
    while (marks.size() > 1 && marks[1].outputAt <= heardOutput) marks.pop_front();
    const OutputMark& mark = marks.front();
    uint64_t position = mark.position;
    if (heardOutput > mark.outputAt) {
        // Within the mark's samples: those up to the next mark (the next
        // mark may start elsewhere, after a seek), or up to what was
        // rendered.
        const uint64_t limit = marks.size() > 1 ? mark.position + (marks[1].outputAt - mark.outputAt)
                                                : playerPosition(playback->player);
        // A mark at output 1000 for position 5000 turns heardOutput 1050 into 5050. If the player
        // has rendered only up to 5040, the limit holds it there.
        position += heardOutput - mark.outputAt;
        if (position > limit) position = limit;
    }
    return HeardPoint{position, mark.row, mark.patternEnds + 1};
}

HeardPoint seekOrigin(SongPlayback* playback, uint64_t heardOutput) {
    if (playback->targetPending && heardOutput <= playback->targetOutputAt) return playback->target;
    playback->targetPending = false;
    return heardPoint(playback, heardOutput);
}

SeekOutcome seekPlayback(SongPlayback* playback, uint64_t position, uint64_t outputAt) {
    if (position > SEEK_LIMIT_SAMPLES) {
        // Still the song's end when it ends before the limit.
        uint64_t end = 0;
        return playbackEnd(*playback, &end) && end <= SEEK_LIMIT_SAMPLES ? SEEK_PAST_END : SEEK_TOO_FAR;
    }
    uint64_t end = 0;
    if (playbackEnd(*playback, &end) && position >= end) return SEEK_PAST_END;
    Player* player = playback->player;
    seekPlayer(player, position);
    // The marks are kept: the device may still have samples queued from before the seek, and
    // heardPoint needs their positions.
    playback->targetPending = true;
    playback->targetOutputAt = outputAt;
    playback->target = HeardPoint{playerPosition(player), playerRow(player), playerPatternEnds(player) + 1};
    return SEEK_DONE;
}

bool passStart(const SongPlayback& playback, uint64_t pass, uint64_t* start) {
    return passStartOf(*playerTimeline(playback.player), pass, ENDLESS_FROM_SAMPLES, start);
}

void togglePlayOnce(SongPlayback* playback, uint64_t heardPass) {
    if (playback->passLimit > 0) {
        playback->passLimit = 0;
    } else {
        // The render may be a few milliseconds into the next pass already.
        const uint64_t rendering = playerPatternEnds(playback->player) + 1;
        // If the listener hears pass 2 while pass 3 is being rendered, the limit becomes 3; a
        // limit of 2 would put the end behind the player's position.
        playback->passLimit = heardPass > rendering ? heardPass : rendering;
    }
    findEnd(playback);
}
