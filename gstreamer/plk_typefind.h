#pragma once
// The type finder for audio/x-plk: songs are recognised by their content
// (song/song_content_check.h), so that a song without its ".plk" extension plays,
// and nothing else is taken for one.
#include <gst/gst.h>

// Registers the "audio/x-plk" type finder with `plugin`.
gboolean registerPlkTypeFinder(GstPlugin* plugin);
