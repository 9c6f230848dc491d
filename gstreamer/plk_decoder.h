#pragma once
// plkdec, the GStreamer element that plays a song file: audio/x-plk in,
// 16-bit mono 44100 Hz PCM out, exactly the samples of `plk render`.
//
// It gathers the whole file from upstream (at most PLK_DECODER_MAX_FILE
// bytes), decodes it at upstream's end of stream and then pushes the song
// from a task of its own on the source pad, in a TIME segment, answering
// duration, position and seeking queries from the song's computed length.
//
// Threads: GStreamer's rules. The properties ("loops", "mute") may be set
// from any thread at any time, and take effect while the song plays; the
// player itself is touched only by the source pad's task and by seeks,
// which hold the pad's stream lock.
//
// Bad input: a file that holds no song, holds broken song data, is empty or
// is larger than the limit is refused with an error message on the bus that
// names the file and the reason; nothing is pushed.
#include <gst/gst.h>

#include <cstddef>

// Songs are a few kilobytes; anything bigger is not one.
constexpr size_t PLK_DECODER_MAX_FILE = 1024 * 1024;

// The registered element type (GstPlkDec).
GType plkDecoderGetType();

// Registers "plkdec" with `plugin` at rank PRIMARY.
gboolean registerPlkDecoder(GstPlugin* plugin);
