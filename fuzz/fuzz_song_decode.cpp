// A song file from anywhere, decoded only: the text decoding and the stream
// parse, as decodeSong does them for every host. The report must give the
// stream bytes the decoder wrote (0..1280) and the state it found, the
// parser must read no byte past the stream (it is given a block of exactly
// the decoded length), and decodeSong must build the same steps. Nothing is
// rendered, so that a minute reaches well over a million inputs.
#include <cstddef>
#include <cstdint>

#include "fuzz/song_checks.h"

using namespace song_checks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t stream[SONG_STREAM_SIZE];
    SongTextReport found{};
    const int length = decodeSongText(reinterpret_cast<const char*>(data), size, stream, &found);
    if (length < 0 || length > SONG_STREAM_SIZE) fail("stream length outside 0..1280", -1, length);

    Song* exact = parseExactly(stream, length);
    SongDecodeReport report{};
    Song* song = decodeSong(data, size, &report);
    if (exact != nullptr && song != nullptr) {
        checkReport(report, length, found);
        checkParsedSong(*song);
        if (!sameSteps(*song, *exact)) fail("decodeSong built other steps than the stream holds", -1, length);
    }
    releaseSong(exact);
    releaseSong(song);
    return 0;
}
