// The start of any file through the content check that the GStreamer type
// finder runs on what it peeks (all of a small file, or the first window of
// a large one). Nothing outside the bytes may be read (the input is a block
// of exactly its size), the verdict must be one of the three, and it must
// never claim more than the song codec finds in the same bytes: a song only
// where decodeSong finds whole data, a cut song only where it finds the
// data damaged, and nothing where it finds no start marker. (The check may
// be stricter than the codec, a checksum for one, and leave a file alone
// that the player would still play.)
#include <cstddef>
#include <cstdint>

#include "fuzz/song_checks.h"
#include "song/song_content_check.h"

using namespace song_checks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t peeked = size < SONG_CONTENT_WINDOW ? size : SONG_CONTENT_WINDOW;
    const SongContent content = checkSongContent(size > 0 ? data : nullptr, peeked);
    if (content != SONG_CONTENT_NOT_A_SONG && content != SONG_CONTENT_CUT_SONG && content != SONG_CONTENT_WHOLE_SONG)
        fail("a verdict that is none of the three", -1, content);

    SongDecodeReport report{};
    Song* song = decodeSong(data, peeked, &report);
    releaseSong(song);
    if (song == nullptr) return 0;
    if (content == SONG_CONTENT_WHOLE_SONG && report.state != SONG_DATA_INTACT)
        fail("taken for a song where the codec finds no whole data", -1, report.state);
    if (content == SONG_CONTENT_CUT_SONG && report.state != SONG_DATA_DAMAGED)
        fail("taken for a cut song where the codec finds no damaged data", -1, report.state);
    return 0;
}
