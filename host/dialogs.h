#pragma once
// The plug-in's windows: the configuration dialog (the four mute check
// boxes and the play-once choice), which is also the file-information box,
// and the About box. Called by the player on its window thread; the
// configuration dialog is modeless and stays on that thread while a song
// plays.
#include "host/host_interface.h"

// Opens the configuration dialog, owned by `parent`.
void __cdecl pluginConfig(HWND parent);

// The file-information box is the configuration dialog; returns 0.
int __cdecl pluginInfoBox(const char* file, HWND parent);

// A message box with the plug-in's name and authors.
void __cdecl pluginAbout(HWND parent);
