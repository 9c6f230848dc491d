#pragma once
// The one worker thread: renders the current song in blocks, feeds them to
// the player's visualisation, DSP and output, and tells the player when a
// play-once song has finished.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "song/song.h"

constexpr int BLOCK_SAMPLES = 576;
// A DSP may lengthen a block to twice its samples.
constexpr int BLOCK_BUFFER_SAMPLES = 2 * BLOCK_SAMPLES;

// Set to 0 by Play before the thread starts and to 1 by Stop.
extern std::atomic<int32_t> killFlag;
// Cleared by Play before the thread starts; touched only by the thread.
extern int16_t blockBuffer[BLOCK_BUFFER_SAMPLES];

// The thread's entry; `start` is the address of killFlag. Returns 0.
DWORD WINAPI decodeThreadMain(LPVOID start);

// The song that is playing: made by Play, owned by the decode thread while
// it runs.
extern Song* currentSong;

// Releases the current song and forgets it.
void releaseCurrentSong();
