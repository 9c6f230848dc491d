#pragma once
// One song as plk play plays it: its player, the sample that ends it, and
// a record of which song sample went to the sound device when, so that the
// screen shows the row the listener hears rather than the row being
// rendered (the device's queue lies between them).
//
// The song ends exactly where plk render would end it: after the sample at
// which its last pass ends, computed from its rows before it is rendered
// (several passes may end within one tick under the speed-0 rules, so the
// end is a sample count, not a count of pattern ends seen). One whose clock
// stops before its last pass ends where the clock stops.
//
// The player's thread alone uses a playback. Any song a player takes is
// fine; a length is measured a day of sound at a time, further only when
// the playback gets there.
#include <cstdint>
#include <deque>

#include "engine/player.h"
#include "engine/song_length.h"

// Where the device was when the song reached a sample: `outputAt` is the
// count of samples written to the device before it.
struct OutputMark {
    uint64_t outputAt;
    uint64_t position;     // the song's sample
    int32_t row;           // the row sounding there
    uint64_t patternEnds;  // pattern ends before it
};

struct SongPlayback {
    Player* player;            // owned
    uint64_t passLimit;        // the song ends with this pass; 0: loops until skipped
    SongLength end;            // of passLimit passes (when passLimit > 0)
    uint64_t measuredTo;       // `end` counted this far
    uint64_t passLength;       // of the first pass, 0 when it never ends
    std::deque<OutputMark> marks;
};

// What the listener hears at one moment.
struct HeardPoint {
    uint64_t position;
    int32_t row;
    uint64_t pass;  // 1-based
};

// A playback of `player` (taken over) for `passes` passes, 0 for ever.
SongPlayback startPlayback(Player* player, uint64_t passes);
void releasePlayback(SongPlayback* playback);

// How many samples the next piece has: the rest of the tick (so that a
// mute or a mark's row holds for whole ticks, as in the plug-in), less where
// the song ends.
int nextPieceSamples(const SongPlayback& playback);

// The next piece, or its first `room` samples when that is less;
// `outputAt` as in OutputMark. 0 once the song has ended.
int renderPlayback(SongPlayback* playback, int16_t* out, int room, uint64_t outputAt);
bool playbackEnded(const SongPlayback& playback);

// The sample, row and pass the device plays when `heardOutput` samples have
// left it. Forgets the marks before that moment.
HeardPoint heardPoint(SongPlayback* playback, uint64_t heardOutput);

// Whether the song's end is known (measured so far): the sample after its
// last one.
bool playbackEnd(const SongPlayback& playback, uint64_t* end);

// Continues from song sample `position`; false (and nothing changed) when
// that is at or past the song's end.
bool seekPlayback(SongPlayback* playback, uint64_t position);

// The first sample of 1-based pass `pass`; false when the song never gets
// there (its clock stops first, or it is longer than can be measured).
bool passStart(const SongPlayback& playback, uint64_t pass, uint64_t* start);

// Play once / loop: a looping song ends with the pass being played; a song
// that ends loops until skipped from now on.
void togglePlayOnce(SongPlayback* playback, uint64_t heardPass);
