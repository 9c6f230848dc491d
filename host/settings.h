#pragma once
// The user's choices: the plug-in's one settings record, and the play-once
// choice in the player's shared plug-in settings file. Both functions do
// nothing unless the player's main window is valid and it names its
// settings directory.
#include "engine/player_settings.h"

// Written by Init and the configuration dialog on the host's window thread,
// read by the renderer on the decode thread; all start at 0.
extern PlayerSettings playerSettings;

// Sets playerSettings.playOnce from the file.
void readPlayOnceSetting();

// Stores playerSettings.playOnce in the file as "1" or "0".
void writePlayOnceSetting();
