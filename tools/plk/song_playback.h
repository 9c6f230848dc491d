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
// fine; where it ends is the song timeline's answer (engine/song_timeline.h),
// counted as far as ENDLESS_FROM_SAMPLES.
#include <cstdint>
#include <deque>

#include "engine/player.h"
#include "engine/song_timeline.h"

// Where the device was when the song reached a sample: `outputAt` is the
// count of samples written to the device before it.
struct OutputMark {
    uint64_t outputAt;
    uint64_t position;     // the song's sample
    int32_t row;           // the row sounding there
    uint64_t patternEnds;  // pattern ends before it
};

// What the listener hears at one moment.
struct HeardPoint {
    uint64_t position;
    int32_t row;
    uint64_t pass;  // 1-based
};

struct SongPlayback {
    Player* player;            // owned
    uint64_t passLimit;        // the song ends with this pass; 0: loops until skipped
    StreamEnd end;             // of passLimit passes (when passLimit > 0)
    uint64_t passLength;       // of the first pass
    std::deque<OutputMark> marks;
    // The last seek's target while the device has not played it yet.
    bool targetPending;
    uint64_t targetOutputAt;   // as in OutputMark
    HeardPoint target;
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

// Whether the song ends (it loops until skipped, or its end is past
// counting otherwise): the sample after its last one.
bool playbackEnd(const SongPlayback& playback, uint64_t* end);

// Where a seek key moves from: the last seek's target while it is not
// heard yet (so that keys pressed in a burst add up), else the heard point.
HeardPoint seekOrigin(SongPlayback* playback, uint64_t heardOutput);

enum SeekOutcome {
    SEEK_DONE = 0,    // the song goes on from the target (or stays, when there is nowhere to go)
    SEEK_PAST_END,    // the target is at or past the song's end: nothing changed
    SEEK_TOO_FAR,     // the target is past SEEK_LIMIT_SAMPLES: refused, nothing changed
};

// Continues from song sample `position`, the next sample to be written to
// the device being its `outputAt`-th (as in OutputMark).
SeekOutcome seekPlayback(SongPlayback* playback, uint64_t position, uint64_t outputAt);

// The first sample of 1-based pass `pass`; false when the song never gets
// there (its clock stops first, or it is past counting).
bool passStart(const SongPlayback& playback, uint64_t pass, uint64_t* start);

// Play once / loop: a looping song ends with the pass being played; a song
// that ends loops until skipped from now on.
void togglePlayOnce(SongPlayback* playback, uint64_t heardPass);
