#pragma once
// The largest song file the hosts other than the plug-in take.
//
// A song's data is a few kilobytes of text; even pasted among pages of other
// words it stays far below this. The command-line tool, the GStreamer decoder
// and the web module refuse a larger file before reading it (or, from a
// stream, as soon as more arrives), so that no input can make them hold more
// than this much of it. The plug-in keeps its own loader, which reads what the
// file holds.
#include <cstddef>

constexpr size_t SONG_FILE_SIZE_LIMIT = 1024 * 1024;
// The same limit in words, for messages.
#define SONG_FILE_SIZE_LIMIT_TEXT "1 MiB"
