#pragma once
// What must hold of every song the fuzz targets decode and play, whatever
// bytes it came from: the decode report's figures, the song as parsed (the
// stream bytes in the steps, every other field at its start value), and the
// clock and voices of a playing song. A broken rule aborts with a line on
// standard error, so that libFuzzer keeps the input.
//
// For the fuzz targets only: one thread, no state.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "song/song.h"
#include "song/song_codec.h"
#include "song/song_stream.h"
#include "song/song_text.h"

namespace song_checks {

[[noreturn]] inline void fail(const char* what, long long where, double value) {
    std::fprintf(stderr, "fuzz check failed: %s (at %lld, value %.17g)\n", what, where, value);
    std::abort();
}

// Truncation towards zero lands inside int32_t exactly for this open range.
inline bool convertsToInt32(double mix) {
    return std::isfinite(mix) && mix > -2147483649.0 && mix < 2147483648.0;
}

// The report of decodeSong against the text decoder's own report of the
// same bytes: the same stream length, within the stream buffer, and a
// state that says what the decoder found.
inline void checkReport(const SongDecodeReport& report, int streamLength, const SongTextReport& found) {
    if (report.streamBytes < 0 || report.streamBytes > SONG_STREAM_SIZE)
        fail("stream bytes outside 0..1280", -1, report.streamBytes);
    if (report.streamBytes != streamLength) fail("the report's stream bytes differ from the decoder's", -1, streamLength);
    const SongDataState expected = !found.markerFound     ? SONG_DATA_NOT_FOUND
                                   : !found.inflatedWhole ? SONG_DATA_DAMAGED
                                                          : SONG_DATA_INTACT;
    if (report.state != expected) fail("the report's state is not what the decoder found", -1, report.state);
    if (report.state == SONG_DATA_NOT_FOUND && report.streamBytes != 0)
        fail("stream bytes decoded without a start marker", -1, report.streamBytes);
}

// A song straight from the stream: the clock at its start and every voice
// silent; each step field is a stream byte (or the empty step's value).
inline void checkParsedSong(const Song& song) {
    if (song.row != 0 || song.tick != 0 || song.sampleInTick != 0 || song.breakFlag != 0)
        fail("a parsed song's clock is not at its start", -1, song.row);
    if (song.speed != INITIAL_SPEED) fail("a parsed song's speed is not the initial one", -1, song.speed);
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        const Channel& ch = song.channels[c];
        if (ch.volume != 0 || ch.drumPos != DRUM_POS_SILENT || ch.oscPhase != 0.0 || ch.effect != NO_EFFECT)
            fail("a parsed song's voice does not start silent", c, ch.volume);
        for (int r = 0; r < ROWS_PER_PATTERN; ++r) {
            const Step& s = ch.steps[r];
            if (s.key < 0 || s.key > 255 || s.instrument < 0 || s.instrument > 255 || s.volume < 0 ||
                s.volume > 255 || s.effect < NO_EFFECT || s.effect > 255 || s.param < 0 || s.param > 255)
                fail("a step field is not a stream byte", c * ROWS_PER_PATTERN + r, s.key);
        }
    }
}

inline bool sameSteps(const Song& a, const Song& b) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        if (std::memcmp(a.channels[c].steps, b.channels[c].steps, sizeof a.channels[c].steps) != 0) return false;
    }
    return true;
}

// The parser given exactly the decoded bytes, in a block of exactly that
// size, so that reading one byte further is caught.
inline Song* parseExactly(const uint8_t* stream, int length) {
    uint8_t* exact = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (exact == nullptr) return nullptr;
    if (length > 0) std::memcpy(exact, stream, static_cast<size_t>(length));
    Song* song = parseSongStream(exact, length);
    std::free(exact);
    return song;
}

// The clock of a playing song, `n` being the samples rendered so far.
inline void checkClock(const Song& song, long long n) {
    if (song.row < 0 || song.row >= ROWS_PER_PATTERN) fail("row out of range", n, song.row);
    if (song.sampleInTick < 0 || song.sampleInTick >= SAMPLES_PER_TICK)
        fail("sampleInTick out of range", n, song.sampleInTick);
    if (song.speed < 0 || song.speed > 15) fail("speed out of range", n, song.speed);
    if (song.tick < 0) fail("negative tick", n, song.tick);
}

// The voices of a playing song, checked at a tick boundary.
inline void checkVoices(const Song& song, long long n) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        const Channel& ch = song.channels[c];
        if (ch.volume < 0 || ch.volume > 1024) fail("volume out of range", n, ch.volume);
        if (!(ch.oscPhase >= 0.0 && ch.oscPhase < 1.0)) fail("oscillator phase out of range", n, ch.oscPhase);
        if (!(ch.vibPhase >= 0.0 && ch.vibPhase < 1.0)) fail("vibrato phase out of range", n, ch.vibPhase);
    }
}

}  // namespace song_checks
