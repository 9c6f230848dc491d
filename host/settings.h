#pragma once
// The play-once choice in the player's shared plug-in settings file. Both
// do nothing unless the player's main window is valid and it names its
// settings directory.

// Sets playerSettings.playOnce from the file.
void readPlayOnceSetting();

// Stores playerSettings.playOnce in the file as "1" or "0".
void writePlayOnceSetting();
