// The playlist title rule: the prefix and the shown part of the name.
#include "song/song_title.h"

#include <cstring>

namespace {

const char TITLE_PREFIX[] = "plonkbox 2 song - ";

const char* afterNearestBackslash(const char* name, const char* position) {
    while (position > name && position[-1] != '\\') {
        --position;
    }
    return position;
}

size_t appendBounded(char* title, size_t length, size_t capacity, const char* text) {
    while (*text != '\0' && length + 1 < capacity) {
        title[length] = *text;
        ++length;
        ++text;
    }
    title[length] = '\0';
    return length;
}

// Where the shown part of `name` starts.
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

}  // namespace

void formatTitle(const char* name, char* title, size_t capacity) {
    size_t length = appendBounded(title, 0, capacity, TITLE_PREFIX);
    appendBounded(title, length, capacity, titleNameStart(name));
}
