#pragma once
// A player: one song playing, with everything its sound depends on. Hosts
// other than the plug-in (plk, the GStreamer decoder, the web module, the
// terminal player) make one per song they play; any number may exist and
// render at the same time on different threads, each giving exactly the
// samples it gives alone. The drum bank is the one shared, read-only part,
// loaded once by the first createPlayer.
//
// Threads: one thread at a time renders, seeks, rewinds or releases a given
// player (the host's streaming thread). The mute and play-once flags are
// atomic words that any thread may change between or during renders; a
// change takes effect from the next span of samples (at most one tick,
// 882 samples, later), as in the plug-in.
//
// Bad input: a player takes any song decodeSong gives, whatever its file
// held; a song that loads but holds no notes plays silence. Counts below 0
// render nothing. No call reads or writes outside the buffers it is given.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/player_settings.h"
#include "engine/render_state.h"
#include "song/song.h"

struct Player {
    Song* song;           // playing, owned
    Song start;           // the song as it was made, for rewinding
    PlayerSettings settings;
    RenderState render;
    uint64_t position;    // samples rendered since the start
    uint64_t patternEnds; // pattern ends rendered since the start
    bool finished;        // a play-once song ended; renders give nothing more
};

// A player for `song`, which it takes over (also on failure); nullptr when
// memory runs out. Every channel audible, looping (play-once off).
Player* createPlayer(Song* song);
// decodeSong and createPlayer in one: nullptr when memory runs out.
Player* createPlayerFromBytes(const uint8_t* bytes, size_t size);
void releasePlayer(Player* player);

void setPlayerMute(Player* player, int channel, bool muted);  // channel 0..3; others ignored
bool playerMuted(const Player* player, int channel);
// Play-once: a pattern end reached while it is set finishes the player.
void setPlayerPlayOnce(Player* player, bool playOnce);

struct RenderResult {
    int samples;      // written to out, count unless the player finished
    int patternEnds;  // pattern ends among them
};

// The next samples of the song into out[0..count). Stops early only when
// the song finishes: right after the sample at which the pattern ends while
// play-once is set.
RenderResult renderPlayer(Player* player, int16_t* out, int count);

// The song from its first sample again (mutes and play-once are kept).
void rewindPlayer(Player* player);
// Moves to sample `position` by rendering silently from the start (or from
// where it is, when that is not past `position`), with the mutes as they
// are now; the samples from there are exactly those of a render from the
// start with those mutes. (A muted voice's oscillator stands still, as in the
// plug-in, so a render that changed its mutes on the way may have voices at
// other phases.) Returns the position reached, less than asked only when a
// play-once song finished first.
uint64_t seekPlayer(Player* player, uint64_t position);
