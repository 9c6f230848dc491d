// The settings file's path and the reading of a stored number.
#include "host/settings_file.h"

#include <cstring>
#include <limits>

const char SETTINGS_SECTION[] = "in_plk";
const char PLAY_ONCE_KEY[] = "play_once";

namespace {

const char PLUGINS_DIRECTORY[] = "\\Plugins";
const char SETTINGS_FILE_NAME[] = "\\plugin.ini";

// 227 + 8 + 12 = 247 bytes, where the 12 includes the file name's terminator; raising
// HOST_DIRECTORY_MAX by more than 13 stops the build.
static_assert(HOST_DIRECTORY_MAX + sizeof PLUGINS_DIRECTORY - 1 + sizeof SETTINGS_FILE_NAME <= SETTINGS_PATH_SIZE,
              "the longest settings path fits its buffer");

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

size_t buildPluginsDirectory(const char* hostDirectory, char path[SETTINGS_PATH_SIZE]) {
    size_t length = 0;
    while (length < HOST_DIRECTORY_MAX && hostDirectory[length] != '\0') {
        path[length] = hostDirectory[length];
        ++length;
    }
    // Copies the terminator too, so that the directory can be created from `path` before the file
    // name is appended; the returned length leaves it out.
    std::memcpy(path + length, PLUGINS_DIRECTORY, sizeof PLUGINS_DIRECTORY);
    return length + sizeof PLUGINS_DIRECTORY - 1;
}

// `length` must be what buildPluginsDirectory returned: the copy starts on the old terminator and
// brings its own.
void appendSettingsFileName(char path[SETTINGS_PATH_SIZE], size_t length) {
    std::memcpy(path + length, SETTINGS_FILE_NAME, sizeof SETTINGS_FILE_NAME);
}

// "12ab" gives 12 and "-" gives 0; leading spaces are not skipped, so " 1" gives 0.
int32_t parseLeadingDecimal(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Accumulate towards the sign's own end, so that the most negative
    // value is reachable and nothing overflows.
    const int32_t limit = negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    int32_t value = 0;
    for (; isDigit(*text); ++text) {
        const int32_t digit = *text - '0';
        if (negative) {
            // Tested before multiplying: at -214748364 a digit 8 gives the bound -214748364 and is
            // taken, while a 9 gives -214748363 and returns the limit.
            if (value < (limit + digit) / 10) {
                return limit;
            }
            value = value * 10 - digit;
        } else {
            // The same test upwards: at 214748364 a 7 is still taken, an 8 returns 2147483647.
            if (value > (limit - digit) / 10) {
                return limit;
            }
            value = value * 10 + digit;
        }
    }
    return value;
}
