#pragma once
// plkdec, the GStreamer element that plays a song file: audio/x-plk in,
// 16-bit mono 44100 Hz PCM out, exactly the samples of `plk render`.
//
// It gathers the whole file from upstream (at most SONG_FILE_SIZE_LIMIT
// bytes, in one block), decodes it at upstream's end of stream and then
// pushes the song from a task of its own on the source pad, in a TIME
// segment, answering duration, position and seeking queries from the
// song's computed length. A new stream from upstream (the next song of a
// gapless playlist, which decodebin3 sends through the same decoder) also
// ends the file; it waits on upstream's thread until the song has played
// out, then comes in as a song of its own.
//
// Properties: "loops" is the number of pattern passes before the stream
// ends (1 by default). 0 means for ever: the stream never ends and has no
// duration. That is not GStreamer's own convention, where a num-loops of 0
// means play once; 0 here is `plk render --loops 0` and the plug-in's
// looping. A song whose clock
// stops (speed 0) ends where it stops, whatever "loops" says. "mute" is a
// set of channel flags (a, b, bass, drums).
//
// Threads: GStreamer's rules. State changes, seeks, queries and the
// properties ("loops", "mute") may come from any thread at any time; the
// properties take effect while the song plays. The player is touched only
// under the source pad's stream lock (its task, seeks, the song's start and
// its release), and the task only runs while the pad is active. A seek
// returns at once, the task going to the target in short steps; seeks past
// 24 hours of audio, starting after their stop, or from the end of an
// endless stream are refused.
//
// Bad input: a file that holds no song, holds broken song data, is empty or
// is larger than the limit is refused with an error message on the bus that
// names the file and the reason; nothing is pushed.
#include <gst/gst.h>

#include "song/song_limits.h"

// The registered element type (GstPlkDec).
GType plkDecoderGetType();

// Registers "plkdec" with `plugin` at rank PRIMARY.
gboolean registerPlkDecoder(GstPlugin* plugin);
