#pragma once
// Playback operations shared by the play and session commands; each
// reports what it did.
#include <string>

// Play(song); reports play_result and play_ms.
int playSong(const std::string& song);
// Dispatches messages until an end-of-file message has been answered or
// `timeoutMs` has passed; true for the message.
bool waitForEndOfFile(double timeoutMs);
// Stop(); reports stop_ms.
void stopSong();
// Whether the decode thread (the one that wrote) has ended, and its result.
void reportDecodeThread();
// Sets check boxes and radio buttons in the configuration dialog and
// presses `how` ("ok", "cancel" or "close"); false for a bad list.
bool configure(const std::string& settings, const std::string& how, std::string* error);
