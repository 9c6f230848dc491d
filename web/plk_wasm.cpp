// The module's C interface over the player and the song's timeline. Kept thin: every sample, length and decode outcome is the
// engine's own, so the page hears what the plug-in plays.
#include "web/plk_wasm.h"

#include <cstdlib>

#include "engine/output_format.h"
#include "engine/player.h"
#include "engine/song_timeline.h"
#include "song/song_codec.h"
#include "tools/common/wav_file.h"

namespace {

// Must match the cases of fieldOf and the array size that callers of plk_steps provide.
constexpr int STEP_FIELDS = 5;
constexpr int RENDER_CHUNK = 4096;
// The largest sample count whose bytes still fit in MAX_WAV_DATA_BYTES.
constexpr double MAX_WAV_SAMPLES = static_cast<double>(MAX_WAV_DATA_BYTES / BYTES_PER_SAMPLE);
// Sample counts pass as doubles; beyond 2^53 they would not be exact.
constexpr double MAX_EXACT_COUNT = 9007199254740992.0;

// Shared by the whole module and set only by plk_create, so the next creation replaces it. Read it
// before creating another player.
int32_t lastStatus = PLK_OK;
int32_t lastStreamBytes = 0;

bool validChannel(int32_t channel) { return channel >= 0 && channel < CHANNEL_COUNT; }

// A count from the page: NaN, negatives and fractions are not counts.
bool toCount(double value, uint64_t* count) {
    // Written as a negated range so that NaN, for which both comparisons are false, is refused. It
    // must also come before the cast, because converting an out-of-range double to an integer is
    // undefined.
    if (!(value >= 0.0 && value <= MAX_EXACT_COUNT)) return false;
    const uint64_t whole = static_cast<uint64_t>(value);
    // The round trip finds fractions: 2.5 becomes 2, and 2.0 differs from 2.5. On refusal *count
    // is left as it was.
    if (static_cast<double>(whole) != value) return false;
    *count = whole;
    return true;
}

int32_t statusOf(SongDataState state) {
    switch (state) {
        case SONG_DATA_INTACT: return PLK_OK;
        case SONG_DATA_NOT_FOUND: return PLK_NO_SONG_DATA;
        case SONG_DATA_DAMAGED: return PLK_SONG_DAMAGED;
    }
    // Reached only by a value outside the named states, which is treated as damage.
    return PLK_SONG_DAMAGED;
}

// This numbering is the field order that plk_steps hands to the page; changing it changes that
// layout.
int32_t fieldOf(const Step& step, int field) {
    switch (field) {
        case 0: return step.key;
        case 1: return step.instrument;
        case 2: return step.volume;
        case 3: return step.effect;
        default: return step.param;
    }
}

}  // namespace

// malloc(0) may return null, so one byte is asked for instead and null always means failure.
void* plk_alloc(uint32_t size) { return std::malloc(size == 0 ? 1 : size); }

void plk_free(void* buffer) { std::free(buffer); }

// Makes a player and records the outcome for plk_last_status and plk_last_stream_bytes. A null
// buffer is refused only when it comes with a size; null with size 0 goes on to makePlayer.
Player* plk_create(const uint8_t* bytes, uint32_t size, uint32_t flags) {
    lastStreamBytes = 0;
    if (bytes == nullptr && size != 0) {
        lastStatus = PLK_BAD_ARGUMENT;
        return nullptr;
    }
    const MadePlayer made =
        makePlayer(bytes, size, (flags & PLK_ACCEPT_BAD_DATA) ? ACCEPT_ANY_SONG_DATA : REFUSE_DAMAGED_SONG_DATA);
    lastStreamBytes = made.report.streamBytes;
    // Running out of memory takes precedence over the state of the song data. Otherwise the status
    // describes the data and not the pointer, so callers should test the returned player
    // separately.
    lastStatus = made.outcome == PLAYER_OUT_OF_MEMORY ? PLK_NO_MEMORY : statusOf(made.report.state);
    return made.player;
}

int32_t plk_last_status() { return lastStatus; }

int32_t plk_last_stream_bytes() { return lastStreamBytes; }

const char* plk_status_text(int32_t status) {
    switch (status) {
        case PLK_OK: return songDataStateText(SONG_DATA_INTACT);
        case PLK_NO_SONG_DATA: return songDataStateText(SONG_DATA_NOT_FOUND);
        case PLK_SONG_DAMAGED: return songDataStateText(SONG_DATA_DAMAGED);
        case PLK_NO_MEMORY: return "not enough memory";
        case PLK_BAD_ARGUMENT: return "a bad argument (a null buffer with a size)";
    }
    return "unknown status";
}

void plk_release(Player* player) { releasePlayer(player); }

int32_t plk_render(Player* player, int16_t* out, int32_t count) {
    return renderPlayer(player, out, count).samples;
}

// Fills both buffers, so each needs room for count values. Samples map to -1.0 up to just under
// 1.0: -32768 gives -1.0 and 16384 gives 0.5.
int32_t plk_render_floats(Player* player, int16_t* samples, float* floats, int32_t count) {
    // Checked before rendering, so that a refused call does not move the player on.
    if (floats == nullptr) return 0;
    const int32_t written = renderPlayer(player, samples, count).samples;
    // A power of two: the product is the exact quotient.
    constexpr float FULL_SCALE = 1.0f / 32768.0f;
    for (int32_t i = 0; i < written; i++) floats[i] = static_cast<float>(samples[i]) * FULL_SCALE;
    return written;
}

// Here count is in samples, so out needs two bytes for each. Rendering goes through a fixed chunk:
// a count of 10000 is asked for as 4096, 4096 and 1808 when each request is filled. Returns the
// samples written, which may be fewer.
int32_t plk_render_wav_data(Player* player, uint8_t* out, int32_t count) {
    if (player == nullptr || out == nullptr || count <= 0) return 0;
    int16_t chunk[RENDER_CHUNK];
    int32_t written = 0;
    while (written < count) {
        const int32_t left = count - written;
        const int n = renderPlayer(player, chunk, left < RENDER_CHUNK ? left : RENDER_CHUNK).samples;
        putSamples(chunk, static_cast<size_t>(n), out + 2 * static_cast<size_t>(written));
        written += n;
        // Without this a player that has no more samples to give would keep the loop running
        // forever.
        if (n == 0) break;
    }
    return written;
}

int32_t plk_wav_header(uint8_t* out, double samples) {
    uint64_t count = 0;
    // The size limit is tested before the byte count is narrowed to 32 bits. A refused call
    // returns -1 and writes nothing to out.
    if (out == nullptr || !toCount(samples, &count) || samples > MAX_WAV_SAMPLES) return -1;
    makeWavHeader(out, static_cast<uint32_t>(count * BYTES_PER_SAMPLE), SAMPLE_RATE, OUTPUT_CHANNELS,
                  BITS_PER_SAMPLE);
    return 0;
}

double plk_position(const Player* player) { return static_cast<double>(playerPosition(player)); }

double plk_pattern_ends(const Player* player) { return static_cast<double>(playerPatternEnds(player)); }

int32_t plk_row(const Player* player) { return playerRow(player); }

int32_t plk_tick(const Player* player) { return playerTick(player); }

int32_t plk_speed(const Player* player) { return playerSpeed(player); }

int32_t plk_finished(const Player* player) { return playerFinished(player) ? 1 : 0; }

void plk_set_mute(Player* player, int32_t channel, int32_t muted) {
    if (validChannel(channel)) setPlayerMute(player, channel, muted != 0);
}

int32_t plk_muted(const Player* player, int32_t channel) {
    return validChannel(channel) && playerMuted(player, channel) ? 1 : 0;
}

void plk_set_play_once(Player* player, int32_t playOnce) { setPlayerPlayOnce(player, playOnce != 0); }

// Returns the position as a double. A target that is not a whole count or lies past
// SEEK_LIMIT_SAMPLES leaves the player where it is and returns its present position, so the caller
// can compare the result with its request.
double plk_seek(Player* player, double position) {
    if (player == nullptr) return 0.0;
    uint64_t target = 0;
    if (!toCount(position, &target) || target > SEEK_LIMIT_SAMPLES) return static_cast<double>(playerPosition(player));
    return static_cast<double>(seekPlayer(player, target));
}

void plk_rewind(Player* player) { rewindPlayer(player); }

// Gives the sample at which the stream ends after the given passes, or one of the PLK_LENGTH
// codes. At least one pass is required, and both numbers must be whole counts.
double plk_length(const Player* player, double passes, double limit) {
    uint64_t passCount = 0;
    uint64_t sampleLimit = 0;
    if (player == nullptr || !toCount(passes, &passCount) || passCount < 1 || !toCount(limit, &sampleLimit))
        return PLK_LENGTH_BAD_ARGUMENT;
    const StreamEnd end = streamEndOf(*playerTimeline(player), passCount, sampleLimit);
    switch (end.kind) {
        case STREAM_ENDS_AFTER_PASSES: return static_cast<double>(end.sample);
        case STREAM_ENDS_WHERE_CLOCK_STOPS: return PLK_LENGTH_CLOCK_STOPS;
        case STREAM_ENDS_PAST_LIMIT: return PLK_LENGTH_BEYOND_LIMIT;
        case STREAM_NEVER_ENDS: break;
    }
    return PLK_LENGTH_BAD_ARGUMENT;
}

int32_t plk_pass_ending(const Player* player) {
    return player != nullptr ? static_cast<int32_t>(playerTimeline(player)->firstPass.ending) : -1;
}

int32_t plk_break_row(const Player* player) {
    return player != nullptr ? playerTimeline(player)->firstPass.breakRow : -1;
}

// -1 stands both for no player and for a clock that does not stop.
double plk_clock_stops_at(const Player* player) {
    if (player == nullptr) return -1.0;
    const PassTiming& timing = playerTimeline(player)->firstPass;
    return timing.clockStops ? static_cast<double>(timing.clockStopsAt) : -1.0;
}

// Writes CHANNEL_COUNT * ROWS_PER_PATTERN * STEP_FIELDS values, which out must have room for. All
// rows of one channel come before the next channel: for channel 0, row 2, field 1 the index is (0
// + 2) * 5 + 1 = 11, the instrument.
int32_t plk_steps(const Player* player, int32_t* out) {
    if (player == nullptr || out == nullptr) return -1;
    const Song& loaded = playerTimeline(player)->loaded;
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        for (int r = 0; r < ROWS_PER_PATTERN; ++r) {
            const Step& step = loaded.channels[c].steps[r];
            for (int f = 0; f < STEP_FIELDS; ++f) out[(c * ROWS_PER_PATTERN + r) * STEP_FIELDS + f] = fieldOf(step, f);
        }
    }
    return 0;
}
