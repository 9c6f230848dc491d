// The module's settings record, and the play-once choice read from and
// written to the file in the directory the player names.
#include "host/settings.h"

#include <cstdint>

#include "host/plugin.h"
#include "host/settings_file.h"

PlayerSettings playerSettings = {{0, 0, 0, 0}, 0};

namespace {

// Players answer a query they do not know with 1; no user-space pointer
// lies below 64 KiB, so any such answer means there is no directory.
constexpr uintptr_t LOWEST_POINTER = 65536;
// Three characters and the terminator.
constexpr DWORD PLAY_ONCE_VALUE_SIZE = 4;

const char* hostSettingsDirectory() {
    const LRESULT answer = SendMessageA(inModule.hMainWindow, WM_USER, 0, IPC_GETINIDIRECTORY);
    if (static_cast<uintptr_t>(answer) < LOWEST_POINTER) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(answer);
}

// Builds the file's path, creating its directory on the way (an existing
// one is fine); false when it cannot be known.
bool settingsFilePath(char path[SETTINGS_PATH_SIZE]) {
    if (!IsWindow(inModule.hMainWindow)) {
        return false;
    }
    const char* directory = hostSettingsDirectory();
    if (directory == nullptr) {
        return false;
    }
    const size_t length = buildPluginsDirectory(directory, path);
    CreateDirectoryA(path, nullptr);
    appendSettingsFileName(path, length);
    return true;
}

}  // namespace

void readPlayOnceSetting() {
    char path[SETTINGS_PATH_SIZE];
    if (!settingsFilePath(path)) {
        return;
    }
    char value[PLAY_ONCE_VALUE_SIZE];
    GetPrivateProfileStringA(SETTINGS_SECTION, PLAY_ONCE_KEY, "0", value, PLAY_ONCE_VALUE_SIZE, path);
    playerSettings.playOnce = parseLeadingDecimal(value);
}

void writePlayOnceSetting() {
    char path[SETTINGS_PATH_SIZE];
    if (!settingsFilePath(path)) {
        return;
    }
    WritePrivateProfileStringA(SETTINGS_SECTION, PLAY_ONCE_KEY, playerSettings.playOnce != 0 ? "1" : "0", path);
}
