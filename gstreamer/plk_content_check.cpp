// Song or not: the song codec itself decides, so that detection and playing
// can never disagree about a file.
#include "gstreamer/plk_content_check.h"

#include "song/song.h"
#include "song/song_codec.h"

namespace {

// Stream bytes that a song cut short still yields before it breaks off.
// Text that merely looks like base64 after a chance start marker fails in
// zlib within a few bytes: the header check, the block type, a distance
// before the start of the data or a bad code stops it long before this.
constexpr int CUT_SONG_MIN_STREAM_BYTES = 64;

}  // namespace

PlkContent plkContentCheck(const uint8_t* bytes, size_t length) {
    if (length == 0) return PLK_CONTENT_NOT_A_SONG;
    SongDecodeReport report{};
    Song* song = decodeSong(bytes, length, &report);
    if (song == nullptr) return PLK_CONTENT_NOT_A_SONG;
    releaseSong(song);
    switch (report.state) {
    case SONG_DATA_INTACT:
        return PLK_CONTENT_SONG;
    case SONG_DATA_DAMAGED:
        return report.streamBytes >= CUT_SONG_MIN_STREAM_BYTES ? PLK_CONTENT_CUT_SONG
                                                               : PLK_CONTENT_NOT_A_SONG;
    case SONG_DATA_NOT_FOUND:
    default:
        return PLK_CONTENT_NOT_A_SONG;
    }
}
