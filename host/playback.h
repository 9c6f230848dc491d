#pragma once
// Playback control, the player's calls that start, stop and pause a song.
// All of them come from the player's window thread, one at a time; Play
// and Stop alternate (the player stops a song before it plays the next).
#include "host/host_interface.h"

// Remembers the path for GetFileInfo, loads the song, opens the output and
// starts the decode thread. 0 when playing; 1 when the file cannot be
// loaded (after a message to the user), the output refuses to open or no
// thread can be started, in which case nothing is left open.
int __cdecl pluginPlay(const char* file);

// Ends the decode thread, if one runs, and closes the output. Safe in every
// state, also without a Play before it.
void __cdecl pluginStop();

// Pausing acts through the output alone; the flag only answers IsPaused.
// It is cleared by a Play that loads its song and kept by Stop.
void __cdecl pluginPause();
void __cdecl pluginUnPause();
int __cdecl pluginIsPaused();
