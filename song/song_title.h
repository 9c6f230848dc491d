#pragma once
// What a song file is called in a playlist: "plonkbox 2 song - " and the
// shown part of its name, as the Windows plug-in titles it (its paths are
// Windows paths, so "\" is the only separator). The plug-in's GetFileInfo
// and the GStreamer decoder's title tag both take it from here.
//
// Pure functions; any thread may call them. Whatever the name holds, a
// title never runs past the buffer it is given.
#include <cstddef>

// Writes "plonkbox 2 song - " and the shown part of `name` into `title`,
// cut so that it fits `capacity` bytes with its terminator (capacity > 0).
// The shown part starts after the "\" nearest before the first ".plk", or
// after the last "\" when the name holds no ".plk".
void formatTitle(const char* name, char* title, size_t capacity);
