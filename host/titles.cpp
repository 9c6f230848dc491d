// GetFileInfo's answer and the last file name; the title itself comes from
// the shared rule (song/song_title.h).
#include "host/titles.h"

#include "song/song_title.h"

namespace {

// Written by rememberFileName and read by describeFile when it gets no path.
char lastPath[LAST_FILE_NAME_SIZE] = "";

}  // namespace

void describeFile(const char* file, char* title, size_t capacity, int* length) {
    // A null and an empty `file` are treated alike, so formatTitle never receives null.
    const char* name = (file != nullptr && file[0] != '\0') ? file : lastPath;
    if (title != nullptr) {
        formatTitle(name, title, capacity);
    }
    if (length != nullptr) {
        *length = UNKNOWN_LENGTH;
    }
}

// pluginPlay calls this before loading, so a song that fails to load still replaces the earlier
// path.
void rememberFileName(const char* path) {
    size_t length = 0;
    while (length + 1 < LAST_FILE_NAME_SIZE && path[length] != '\0') {
        lastPath[length] = path[length];
        ++length;
    }
    lastPath[length] = '\0';
}

// Points at the static buffer itself, so the next rememberFileName changes the text under a kept
// pointer.
const char* lastFileName() { return lastPath; }
