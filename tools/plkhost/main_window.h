#pragma once
// The player's main window: answers the settings-directory query, takes
// the end-of-file message (answering with Stop, as the player does).
//
// The main thread creates the window and pumps its messages; the plug-in's
// threads only post or send to it, as they would to the player's.
#include <functional>

#include "host/host_interface.h"

// Creates the window; false if the platform refused.
bool createMainWindow();

// Dispatches the thread's messages until `finished` returns true or
// `timeoutMs` has passed; true when `finished` ended it.
bool pumpMessagesUntil(const std::function<bool()>& finished, double timeoutMs);

// Dispatches whatever is queued now.
void pumpPendingMessages();

// Runs `call` and returns how long it took in milliseconds.
double timedCall(const std::function<void()>& call);
