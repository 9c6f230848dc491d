// Playlist titles, GetFileInfo's answer and the last file name.
#include "host/titles.h"

#include <cstring>

namespace {

const char TITLE_PREFIX[] = "plonkbox 2 song - ";

// Written by rememberFileName and read by describeFile when it gets no path.
char lastPath[LAST_FILE_NAME_SIZE] = "";

// Stops just after a backslash, or at `name` itself when there is none before `position`.
const char* afterNearestBackslash(const char* name, const char* position) {
    while (position > name && position[-1] != '\\') {
        --position;
    }
    return position;
}

// Keeps one byte for the terminator: with capacity 20 the 18-character prefix leaves room for one
// character of the name.
size_t appendBounded(char* title, size_t length, size_t capacity, const char* text) {
    while (*text != '\0' && length + 1 < capacity) {
        title[length] = *text;
        ++length;
        ++text;
    }
    title[length] = '\0';
    return length;
}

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

// The search is case-sensitive and takes the first match: "C:\a\b.plk" gives "b.plk", while
// "C:\x.plk\b.plk" gives "x.plk\b.plk". The result points into `name` and lives only as long as it
// does.
const char* titleNameStart(const char* name) {
    const char* extension = std::strstr(name, ".plk");
    if (extension != nullptr) {
        return afterNearestBackslash(name, extension);
    }
    // Without the extension (an upper-case ".PLK", say) the file's own name
    // is still the most useful thing to show.
    const char* lastBackslash = std::strrchr(name, '\\');
    return lastBackslash != nullptr ? lastBackslash + 1 : name;
}

void formatTitle(const char* name, char* title, size_t capacity) {
    size_t length = appendBounded(title, 0, capacity, TITLE_PREFIX);
    appendBounded(title, length, capacity, titleNameStart(name));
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
