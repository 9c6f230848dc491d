// Single keys from the Windows console through the C runtime's console
// functions: _getch gives 0 or 0xE0 before the code of an arrow key.
#include <windows.h>
#include <conio.h>
#include <io.h>
#include <stdio.h>

#include "tools/plk/play_keys.h"

// Polls the console without waiting: readTerminalKey takes at most one key press per call and
// turns it into a play command, or COMMAND_NONE when no key is pending. The handle holds no
// terminal state, because no console mode is changed on opening and so none has to be put back on
// closing.
struct TerminalKeys {
    int unused;
};

TerminalKeys* openTerminalKeys() {
    if (!_isatty(_fileno(stdin))) return nullptr;
    return new TerminalKeys{0};
}

namespace {

constexpr int ARROW_UP = 72;
constexpr int ARROW_LEFT = 75;
constexpr int ARROW_RIGHT = 77;
constexpr int ARROW_DOWN = 80;

PlayCommand commandOfExtendedKey(int code) {
    switch (code) {
        case ARROW_UP: return COMMAND_PASS_FORWARD;
        case ARROW_DOWN: return COMMAND_PASS_BACK;
        case ARROW_RIGHT: return COMMAND_SEEK_FORWARD;
        case ARROW_LEFT: return COMMAND_SEEK_BACK;
        default: return COMMAND_NONE;
    }
}

}  // namespace

PlayCommand readTerminalKey(TerminalKeys* keys) {
    if (keys == nullptr || !_kbhit()) return COMMAND_NONE;
    const int key = _getch();
    // The two codes belong to one key press, so the second _getch does not wait: Up gives 0xE0,
    // then 72, and becomes COMMAND_PASS_FORWARD.
    if (key == 0 || key == 0xE0) return commandOfExtendedKey(_getch());
    return commandOfCharacter(key);
}

void closeTerminalKeys(TerminalKeys* keys) { delete keys; }

int terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}
