/*
 * Builds the settings path in two steps inside one buffer owned by the caller. The first step
 * leaves a terminated directory path, usable before the file name is added. Its returned length
 * excludes the terminator and is the offset the second step needs.
 */
#include "host/settings_path.h"

#include <cstring>

const char SETTINGS_SECTION[] = "in_plk";
const char PLAY_ONCE_KEY[] = "play_once";

namespace {

const char PLUGINS_DIRECTORY[] = "\\Plugins";
const char SETTINGS_FILE_NAME[] = "\\plugin.ini";

static_assert(HOST_DIRECTORY_MAX + sizeof PLUGINS_DIRECTORY - 1 + sizeof SETTINGS_FILE_NAME <= SETTINGS_PATH_SIZE,
              "the longest settings path fits its buffer");

}  // namespace

size_t buildPluginsDirectory(const char* hostDirectory, char path[SETTINGS_PATH_SIZE]) {
    size_t length = 0;
    while (length < HOST_DIRECTORY_MAX && hostDirectory[length] != '\0') {
        path[length] = hostDirectory[length];
        ++length;
    }
    // With a directory of 4 characters this writes from offset 4, and the function returns 12.
    std::memcpy(path + length, PLUGINS_DIRECTORY, sizeof PLUGINS_DIRECTORY);
    return length + sizeof PLUGINS_DIRECTORY - 1;
}

void appendSettingsFileName(char path[SETTINGS_PATH_SIZE], size_t length) {
    std::memcpy(path + length, SETTINGS_FILE_NAME, sizeof SETTINGS_FILE_NAME);
}
