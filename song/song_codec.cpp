// From a file's bytes to a song: decode the text, parse the stream.
#include "song/song_codec.h"

#include "song/song_stream.h"
#include "song/song_text.h"

// Turns a file's bytes into a song in two stages: decodeSongText fills a fixed stack buffer with
// stream bytes, then parseSongStream builds the song from them. A missing marker or damaged data
// is told only through the optional report; parsing runs regardless, so null means the allocation
// failed.
Song* decodeSong(const uint8_t* bytes, size_t size, SongDecodeReport* report) {
    static const char NO_TEXT[1] = {0};
    const char* text = bytes != nullptr ? reinterpret_cast<const char*>(bytes) : NO_TEXT;
    uint8_t stream[SONG_STREAM_SIZE];
    SongTextReport found{false, false};
    const int streamLength = decodeSongText(text, bytes != nullptr ? size : 0, stream, &found);
    if (report != nullptr) {
        report->streamBytes = streamLength;
        // The marker is tested first: without it inflatedWhole is false too and would read as
        // damage.
        report->state = !found.markerFound     ? SONG_DATA_NOT_FOUND
                        : !found.inflatedWhole ? SONG_DATA_DAMAGED
                                               : SONG_DATA_INTACT;
    }
    return parseSongStream(stream, streamLength);
}

const char* songDataStateText(SongDataState state) {
    switch (state) {
        case SONG_DATA_INTACT: return "the song data is whole";
        case SONG_DATA_NOT_FOUND: return "no song data found (not a plonkbox 2 song)";
        case SONG_DATA_DAMAGED: return "the song data is cut short or corrupt";
    }
    return "unknown song data state";
}
