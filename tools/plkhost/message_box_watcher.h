#pragma once
// Message boxes that the plug-in shows on the calling thread would block
// the host; a watcher thread finds them, records them and presses OK.
//
// The main thread starts and stops the watcher (once each, start first);
// the records are kept under a lock, so it may read them at any time.
#include <string>
#include <vector>

struct SeenMessageBox {
    std::string caption;
    std::string text;
    std::string owner;  // "none", "main" or "other"
};

// At most this many boxes are recorded; more are still dismissed.
constexpr int MESSAGE_BOX_RECORDS = 64;

void startMessageBoxWatcher();
// Ends the watcher, dispatching messages while it finishes.
void stopMessageBoxWatcher();
std::vector<SeenMessageBox> seenMessageBoxes();
// Every box dismissed so far, recorded or not.
int seenMessageBoxCount();
