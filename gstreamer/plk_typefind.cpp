// Type finding: peek at the start of the stream and let the content check
// judge it.
#include "gstreamer/plk_typefind.h"

#include "gstreamer/plk_content_check.h"

GST_DEBUG_CATEGORY_STATIC(plktypefind_debug);
#define GST_CAT_DEFAULT plktypefind_debug

namespace {

// Below the text type finders' rank, which run first: with equal
// probabilities the first suggestion stands, so real text formats win when
// in doubt. A whole song is suggested with certainty and still wins.
constexpr guint TYPE_FINDER_RANK = GST_RANK_MARGINAL - 1;
// Smallest peek tried when the stream's length is unknown: an empty song
// file is 20 bytes.
constexpr guint SMALLEST_PEEK = 16;

// The first bytes of the stream: all of a small file, or the window.
const guint8* peekStart(GstTypeFind* find, guint* size) {
    const guint64 length = gst_type_find_get_length(find);
    if (length > 0) {
        *size = static_cast<guint>(MIN(length, static_cast<guint64>(PLK_CONTENT_WINDOW)));
        return gst_type_find_peek(find, 0, *size);
    }
    for (guint tried = PLK_CONTENT_WINDOW; tried >= SMALLEST_PEEK; tried /= 2) {
        const guint8* data = gst_type_find_peek(find, 0, tried);
        if (data != nullptr) {
            *size = tried;
            return data;
        }
    }
    return nullptr;
}

void findPlk(GstTypeFind* find, gpointer unused) {
    (void)unused;
    guint size = 0;
    const guint8* data = peekStart(find, &size);
    if (data == nullptr) return;
    const PlkContent content = plkContentCheck(data, size);
    GST_LOG("%u bytes looked at: %d", size, static_cast<int>(content));
    switch (content) {
    case PLK_CONTENT_SONG:
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, "audio/x-plk");
        break;
    case PLK_CONTENT_CUT_SONG:
        // Text of a few kilobytes is rated higher than this, and wins.
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_POSSIBLE, "audio/x-plk");
        break;
    case PLK_CONTENT_NOT_A_SONG:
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
