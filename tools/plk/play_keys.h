#pragma once
// The keys of `plk play` and what they ask for, and the keyboard of a
// terminal that no screen library owns (the status-line mode): single
// keys without Enter, nothing echoed, the arrows as arrows.
//
// One thread (the player's) reads keys. Every byte a terminal sends is
// taken; bytes that are no key are ignored.

enum PlayCommand {
    COMMAND_NONE = 0,
    COMMAND_PAUSE,         // space
    COMMAND_MUTE_A,        // 1
    COMMAND_MUTE_B,        // 2
    COMMAND_MUTE_BASS,     // 3
    COMMAND_MUTE_DRUMS,    // 4
    COMMAND_UNMUTE_ALL,    // 0
    COMMAND_PLAY_ONCE,     // o: play once / loop
    COMMAND_SEEK_BACK,     // left: 5 s back
    COMMAND_SEEK_FORWARD,  // right: 5 s on
    COMMAND_PASS_BACK,     // down: one pattern pass back
    COMMAND_PASS_FORWARD,  // up: one pattern pass on
    COMMAND_NEXT_SONG,     // n
    COMMAND_PREVIOUS_SONG, // p
    COMMAND_QUIT,          // q
    COMMAND_HELP,          // h
    COMMAND_REDRAW,        // the terminal changed size
};

// The command of a plain character key, COMMAND_NONE for others.
PlayCommand commandOfCharacter(int character);

// The channel a mute command is for, or -1.
int channelOfMuteCommand(PlayCommand command);

// The keys, one per line, for the help view and --help.
extern const char* const PLAY_KEYS_HELP;

// A terminal's keyboard taken over for single keys; restored on close.
struct TerminalKeys;

// Takes over standard input when it is a terminal; nullptr otherwise.
TerminalKeys* openTerminalKeys();
// The next key's command without waiting, COMMAND_NONE when none is there.
PlayCommand readTerminalKey(TerminalKeys* keys);
// Puts the terminal back as it was.
void closeTerminalKeys(TerminalKeys* keys);

// The width of the terminal on standard output, 0 when unknown: a status
// line must be shorter, or it wraps and its rewrites pile up.
int terminalColumns();
