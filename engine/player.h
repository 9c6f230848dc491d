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
// The readers of where it is (position, row, tick, speed, pattern ends,
// finished) are for the thread that renders, or for any thread while none
// renders. Its timeline never changes: any thread may read it while the
// player lives.
//
// Bad input: a player takes any song decodeSong gives, whatever its file
// held, unless the host's acceptance rule refuses it (makePlayer); a song
// that loads but holds no notes plays silence. Counts below 0 render
// nothing; a null player reads as one at its start with nothing to play.
// No call reads or writes outside the buffers it is given.
#include <cstddef>
#include <cstdint>

#include "engine/output_format.h"
#include "engine/player_settings.h"
#include "engine/render_state.h"
#include "engine/song_timeline.h"
#include "song/song.h"
#include "song/song_codec.h"

// Opaque: hosts hold a pointer and go through the functions below.
struct Player;

// What a host plays of a file whose song data is not whole. The plug-in
// plays whatever decoded (silence when there is no song); a host that has
// a way to tell its user may refuse instead.
enum SongAcceptance {
    ACCEPT_ANY_SONG_DATA = 0,  // play what decoded, as the plug-in does
    REFUSE_NO_SONG_DATA,       // refuse bytes with no song in them; play damaged data
    REFUSE_DAMAGED_SONG_DATA,  // refuse both: only whole song data plays
};

enum PlayerMaking {
    PLAYER_MADE = 0,
    PLAYER_REFUSED,        // the acceptance rule refused it: report.state says why
    PLAYER_OUT_OF_MEMORY,
};

struct MadePlayer {
    Player* player;          // the caller's, to release; null unless PLAYER_MADE
    PlayerMaking outcome;
    SongDecodeReport report; // what the decoding found (also when refused)
};

// The one door from a file's bytes to a player (bytes may be null when size
// is 0): decodes them (song/song_codec.h) and applies `acceptance`. Every
// channel audible, looping (play-once off). The bytes are not kept.
MadePlayer makePlayer(const uint8_t* bytes, size_t size, SongAcceptance acceptance);

// A player for `song`, which it takes over (also on failure); nullptr when
// memory runs out. Every channel audible, looping (play-once off).
Player* createPlayer(Song* song);
// makePlayer with ACCEPT_ANY_SONG_DATA, for hosts that play what the
// plug-in plays: nullptr when memory runs out.
Player* createPlayerFromBytes(const uint8_t* bytes, size_t size);
void releasePlayer(Player* player);

// Where the player is: samples and pattern ends rendered since the start
// (a seek counts what it rendered silently), the row and tick the next sample plays and the
// speed in force, and whether a play-once song has finished.
uint64_t playerPosition(const Player* player);
uint64_t playerPatternEnds(const Player* player);
int32_t playerRow(const Player* player);
int32_t playerTick(const Player* player);
int32_t playerSpeed(const Player* player);
bool playerFinished(const Player* player);
// The song's timeline (its pattern as loaded, its lengths): valid as long as
// the player, never changed; null for a null player.
const SongTimeline* playerTimeline(const Player* player);
// The player's render state, for checking the block renderer against the
// one-sample renderer (engine/renderer.h) on the same song and settings. A
// sample rendered through it moves the song but not the position.
RenderState* playerRenderState(Player* player);

void setPlayerMute(Player* player, int channel, bool muted);  // channel 0..3; others ignored
bool playerMuted(const Player* player, int channel);
bool playerPlaysOnce(const Player* player);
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

// The farthest into a song a listener may seek (a day of sound): a seek
// renders every sample before its target, and a target a web page or a key
// puts further out would keep the host busy for longer than anyone waits.
// Hosts refuse seeks past it; seekPlayer itself goes wherever it is sent.
constexpr uint64_t SEEK_LIMIT_SAMPLES = 24ull * 3600 * SAMPLE_RATE;
