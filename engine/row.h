#pragma once
// Row processing: latches the current row's steps into the channels.
#include "song/song.h"

void startRow(Song& song);
