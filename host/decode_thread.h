#pragma once
// The one worker thread: renders the current song in blocks, feeds them to
// the player's visualisation, DSP and output, and tells the player when a
// play-once song has finished. It holds the module's one current song.
//
// Playback control calls these on the player's window thread: load the
// song, start the thread; the thread releases the song when it ends. While
// the thread runs, nothing else touches the song.
#include <windows.h>

#include <atomic>
#include <cstdint>

// Loads the song file at `path` as the current song: 0 when loaded, 1 when
// it cannot be (the user has been told), the current song then unchanged.
int loadCurrentSong(const char* path);

// Releases the current song and forgets it.
void releaseCurrentSong();

// Starts the thread on the current song with the module's settings. It
// renders until *kill becomes nonzero, or until a song that ended has
// drained from the output (it then posts the end-of-file message), and
// releases the song on its way out. Returns the thread's handle, or nullptr
// when no thread could be made (the song is then still loaded).
HANDLE startDecodeThread(std::atomic<int32_t>* kill);
