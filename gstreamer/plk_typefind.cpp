// Type finding: find the song data's start marker, after any leading text,
// and let the content check judge the data from there.
//
// The bytes may come from a file (all of it can be peeked, its length
// known) or from a stream that is only known as far as it has arrived (a
// pipe, a source pushing small pieces): there, what can be peeked is found
// out exactly, and song data that is good as far as it goes is rated above
// what any text type finder gives a stream of unknown length.
#include "gstreamer/plk_typefind.h"

#include "song/song_content_check.h"
#include "song/song_limits.h"
#include "song/song_text.h"

GST_DEBUG_CATEGORY_STATIC(plktypefind_debug);
#define GST_CAT_DEFAULT plktypefind_debug

namespace {

// Below the text type finders' rank, which run first: with equal
// probabilities the first suggestion stands, so real text formats win when
// in doubt. A whole song is suggested with certainty and still wins.
constexpr guint TYPE_FINDER_RANK = GST_RANK_MARGINAL - 1;
// Bytes looked at per peek while searching for the marker.
constexpr guint64 SEARCH_CHUNK = 4096;
constexpr guint64 NOT_FOUND = G_MAXUINT64;

// How many bytes of the stream can be looked at, up to the file limit: its
// length when known, else the most that a peek gives (a stream that is
// still arriving).
guint64 bytesAvailable(GstTypeFind* find) {
    const guint64 length = gst_type_find_get_length(find);
    if (length > 0) return MIN(length, static_cast<guint64>(SONG_FILE_SIZE_LIMIT));
    if (gst_type_find_peek(find, 0, 1) == nullptr) return 0;
    guint64 low = 1, high = SONG_FILE_SIZE_LIMIT;  // low can be peeked; more than high is not wanted
    if (gst_type_find_peek(find, 0, static_cast<guint>(high)) != nullptr) return high;
    while (high - low > 1) {
        const guint64 middle = low + (high - low) / 2;
        if (gst_type_find_peek(find, 0, static_cast<guint>(middle)) != nullptr) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

// Text as people write it in front of a song: anything but the control
// characters that plain text does not hold.
bool isTextByte(guint8 byte) {
    return byte >= 0x20 ? byte != 0x7F : byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

// Where the first start marker is: anywhere in the first content window
// (whatever the bytes, as the player finds it), and beyond it as long as
// everything before it is text, up to `available`.
guint64 markerOffset(GstTypeFind* find, guint64 available) {
    bool allText = true;
    for (guint64 at = 0; at + 2 < available; at += SEARCH_CHUNK) {
        // Two bytes more, for a marker that starts at the chunk's end.
        const guint64 size = MIN(SEARCH_CHUNK + 2, available - at);
        const guint8* data = gst_type_find_peek(find, static_cast<gint64>(at), static_cast<guint>(size));
        if (data == nullptr) return NOT_FOUND;
        const guint64 searched = MIN(SEARCH_CHUNK, size);
        for (guint64 i = 0; i < searched; ++i) {
            if (startsWithSongMarker(reinterpret_cast<const char*>(data + i), size - i)) return at + i;
            allText = allText && isTextByte(data[i]);
            if (!allText && at + i >= SONG_CONTENT_WINDOW) return NOT_FOUND;
        }
    }
    return NOT_FOUND;
}

void findPlk(GstTypeFind* find, gpointer unused) {
    (void)unused;
    const guint64 available = bytesAvailable(find);
    const guint64 marker = markerOffset(find, available);
    if (marker == NOT_FOUND) return;
    const guint size = static_cast<guint>(MIN(available - marker, static_cast<guint64>(SONG_CONTENT_WINDOW)));
    const guint8* data = gst_type_find_peek(find, static_cast<gint64>(marker), size);
    if (data == nullptr) return;
    const SongContent content = checkSongContent(data, size);
    GST_LOG("marker at %" G_GUINT64_FORMAT ", %u bytes looked at: %d", marker, size, static_cast<int>(content));
    switch (content) {
    case SONG_CONTENT_WHOLE_SONG:
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, "audio/x-plk");
        break;
    case SONG_CONTENT_CUT_SONG:
        if (gst_type_find_get_length(find) == 0) {
            // Only part of the stream has arrived, and its song data is good
            // as far as it goes: text type finders give such a stream no
            // more than "possible", and the song is left to plkdec to judge
            // whole.
            gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_LIKELY, "audio/x-plk");
        } else {
            // A file whose song data ends too soon: text of a few kilobytes
            // is rated higher than this, and wins.
            gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_POSSIBLE, "audio/x-plk");
        }
        break;
    case SONG_CONTENT_NOT_A_SONG:
        break;
    }
}

}  // namespace

gboolean registerPlkTypeFinder(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(plktypefind_debug, "plktypefind", 0, "Plonkbox 2 song type finder");
    GstCaps* caps = gst_caps_new_empty_simple("audio/x-plk");
    const gboolean done = gst_type_find_register(plugin, "audio/x-plk", TYPE_FINDER_RANK, findPlk, "plk", caps,
                                                 nullptr, nullptr);
    gst_caps_unref(caps);
    return done;
}
