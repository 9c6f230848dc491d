// Single keys from a POSIX terminal: canonical input and echo off, reads
// that never wait. The arrows arrive as the ANSI sequences ESC [ A..D (or
// ESC O A..D in application mode); a lone ESC or any other sequence is
// dropped.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tools/plk/play_keys.h"

struct TerminalKeys {
    struct termios saved;
};

TerminalKeys* openTerminalKeys() {
    if (!isatty(STDIN_FILENO)) return nullptr;
    TerminalKeys* keys = new TerminalKeys;
    if (tcgetattr(STDIN_FILENO, &keys->saved) != 0) {
        delete keys;
        return nullptr;
    }
    struct termios raw = keys->saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    return keys;
}

namespace {

int readByte() {
    unsigned char byte;
    return read(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

PlayCommand commandOfArrow(int letter) {
    switch (letter) {
        case 'A': return COMMAND_PASS_FORWARD;
        case 'B': return COMMAND_PASS_BACK;
        case 'C': return COMMAND_SEEK_FORWARD;
        case 'D': return COMMAND_SEEK_BACK;
        default: return COMMAND_NONE;
    }
}

}  // namespace

PlayCommand readTerminalKey(TerminalKeys* keys) {
    if (keys == nullptr) return COMMAND_NONE;
    const int byte = readByte();
    if (byte < 0) return COMMAND_NONE;
    if (byte != 0x1B) return commandOfCharacter(byte);
    // The rest of a sequence comes in the same write from the terminal.
    const int introducer = readByte();
    if (introducer != '[' && introducer != 'O') return COMMAND_NONE;
    int final = readByte();
    while (final >= '0' && final <= '?') final = readByte();  // parameters, e.g. ESC [ 1 ; 5 C
    return commandOfArrow(final);
}

int terminalColumns() {
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void closeTerminalKeys(TerminalKeys* keys) {
    if (keys == nullptr) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys->saved);
    delete keys;
}
