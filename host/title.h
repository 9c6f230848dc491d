#pragma once
// The playlist title of a song file.
#include <cstddef>

// Writes "plonkbox 2 song - " and the shown part of `name` into `title`,
// cut so that it fits `capacity` bytes with its terminator (capacity > 0).
// The shown part starts after the "\" nearest before the first ".plk", or
// after the last "\" when the name holds no ".plk".
void formatTitle(const char* name, char* title, size_t capacity);

// Where the shown part of `name` starts.
const char* titleNameStart(const char* name);
