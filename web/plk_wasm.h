#pragma once
// The C interface of plk.wasm, the module the web page and its AudioWorklet
// load. Everything crosses the boundary as 32-bit integers, doubles (sample
// counts, exact up to 2^53) and pointers into the module's memory, which
// the caller gets from plk_alloc.
//
// Threads: a module instance belongs to one JavaScript thread (the page's,
// or the audio thread's for the worklet's own instance); nothing here is
// shared between instances.
//
// Bad input: plk_create takes any bytes. It refuses, with a status and its
// text, bytes that hold no song or broken song data, unless asked to play
// whatever decoded as the plug-in does (silence for no song, the decoded
// steps of broken data). Every other call takes a null player
// as a player with nothing to play, and out-of-range channels, rows and
// counts as nothing to do; no call reads or writes outside the buffers it
// is given.
#include <cstdint>

struct Player;

#define PLK_EXPORT(name) extern "C" __attribute__((export_name(#name)))

enum PlkStatus {
    PLK_OK = 0,
    PLK_NO_SONG_DATA = 1,  // the bytes hold no song (no start marker)
    PLK_SONG_DAMAGED = 2,  // the compressed data is cut short or corrupt
    PLK_NO_MEMORY = 3,
    PLK_BAD_ARGUMENT = 4,
};

// plk_create flags.
constexpr uint32_t PLK_ACCEPT_BAD_DATA = 1;  // play whatever decoded, as the plug-in does

// Buffers in the module's memory (null when memory runs out).
PLK_EXPORT(plk_alloc) void* plk_alloc(uint32_t size);
PLK_EXPORT(plk_free) void plk_free(void* buffer);

// A player for the `size` song bytes at `bytes`, looping, every channel
// audible; null when refused: plk_last_status says why. The bytes are not
// kept.
PLK_EXPORT(plk_create) Player* plk_create(const uint8_t* bytes, uint32_t size, uint32_t flags);
// The outcome of the last plk_create, and the stream bytes it decoded (0..1280).
PLK_EXPORT(plk_last_status) int32_t plk_last_status();
PLK_EXPORT(plk_last_stream_bytes) int32_t plk_last_stream_bytes();
// A sentence for a status, for the page's message (static text, NUL-ended).
PLK_EXPORT(plk_status_text) const char* plk_status_text(int32_t status);
PLK_EXPORT(plk_release) void plk_release(Player* player);

// The next samples into out[0..count); returns how many were written, fewer
// only when a play-once song finished.
PLK_EXPORT(plk_render) int32_t plk_render(Player* player, int16_t* out, int32_t count);
// The same samples into samples[0..count) and, as the audio graph wants
// them (sample / 32768, which is exact), into floats[0..count): the audio
// thread's path, which then copies the floats out without converting.
PLK_EXPORT(plk_render_floats)
int32_t plk_render_floats(Player* player, int16_t* samples, float* floats, int32_t count);
// The same samples as the bytes of a WAV file's data: 2 little-endian bytes
// each into out[0..2 * count).
PLK_EXPORT(plk_render_wav_data) int32_t plk_render_wav_data(Player* player, uint8_t* out, int32_t count);
// The 44-byte header of a mono 16-bit 44100 Hz WAV file of `samples` samples
// (at most 2147483629, 4 GiB of data); 0, or -1 for more or no buffer.
PLK_EXPORT(plk_wav_header) int32_t plk_wav_header(uint8_t* out, double samples);

// Where the player is: samples since the start, pattern ends since the
// start, the row and tick playing, whether a play-once song has finished.
PLK_EXPORT(plk_position) double plk_position(const Player* player);
PLK_EXPORT(plk_pattern_ends) double plk_pattern_ends(const Player* player);
PLK_EXPORT(plk_row) int32_t plk_row(const Player* player);
PLK_EXPORT(plk_tick) int32_t plk_tick(const Player* player);
PLK_EXPORT(plk_speed) int32_t plk_speed(const Player* player);
PLK_EXPORT(plk_finished) int32_t plk_finished(const Player* player);

// Channel 0..3 (A, B, Bass, Drums); others are ignored.
PLK_EXPORT(plk_set_mute) void plk_set_mute(Player* player, int32_t channel, int32_t muted);
PLK_EXPORT(plk_muted) int32_t plk_muted(const Player* player, int32_t channel);
PLK_EXPORT(plk_set_play_once) void plk_set_play_once(Player* player, int32_t playOnce);

// Moves to sample `position` (by rendering silently); returns where it got.
// A position that is no whole count, or past SEEK_LIMIT_SAMPLES (a day of
// sound, 3810240000), is refused: the player stays, and its position is
// returned.
PLK_EXPORT(plk_seek) double plk_seek(Player* player, double position);
PLK_EXPORT(plk_rewind) void plk_rewind(Player* player);

// The samples of the song's first `passes` pattern passes, counting no
// further than `limit` samples; what the player renders, computed from the
// rows. Negative when there is no such length:
constexpr double PLK_LENGTH_CLOCK_STOPS = -1;   // the clock stops first
constexpr double PLK_LENGTH_BEYOND_LIMIT = -2;  // the passes run past `limit`
constexpr double PLK_LENGTH_BAD_ARGUMENT = -3;  // no player, passes below 1, a bad limit
PLK_EXPORT(plk_length) double plk_length(const Player* player, double passes, double limit);
// How the first pass ends: 0 after row 63, 1 at a "D" row (a first pass
// always ends: the tick that sets speed 0 runs through the rows left);
// -1 without a player.
PLK_EXPORT(plk_pass_ending) int32_t plk_pass_ending(const Player* player);
PLK_EXPORT(plk_break_row) int32_t plk_break_row(const Player* player);
// The sample from which the clock stands still, or -1 when it never does.
PLK_EXPORT(plk_clock_stops_at) double plk_clock_stops_at(const Player* player);

// The pattern as loaded: for channel c, row r, field f (key, instrument,
// volume, effect, param) out[(c * 64 + r) * 5 + f], 1280 values. 0, or -1
// without a player or buffer.
PLK_EXPORT(plk_steps) int32_t plk_steps(const Player* player, int32_t* out);

// The last failure the engine wanted a person to see ("" when none): the
// module's stand-in for a message box.
PLK_EXPORT(plk_last_message) const char* plk_last_message();
