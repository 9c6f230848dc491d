// The keys of plk play.
#include "tools/plk/play_keys.h"

#include "song/song.h"

// Maps typed characters to player commands and mute commands to channels, and holds the help text
// that lists the keys. Letters work in either case. Nothing here keeps state, so the functions can
// be called in any order. The help text and the switch are separate, so a changed key has to be
// edited in both.
const char* const PLAY_KEYS_HELP =
    "  space       pause / resume\n"
    "  1 2 3 4     mute / unmute A, B, Bass, Drums\n"
    "  0           unmute every channel\n"
    "  o           play once (end with this pass) / loop for ever\n"
    "  left right  5 seconds back / on\n"
    "  down up     one pattern pass back / on\n"
    "  p n         previous / next song\n"
    "  h           show / hide the keys\n"
    "  q           quit (Ctrl-C too)\n";

PlayCommand commandOfCharacter(int character) {
    switch (character) {
        case ' ': return COMMAND_PAUSE;
        case '1': return COMMAND_MUTE_A;
        case '2': return COMMAND_MUTE_B;
        case '3': return COMMAND_MUTE_BASS;
        case '4': return COMMAND_MUTE_DRUMS;
        case '0': return COMMAND_UNMUTE_ALL;
        case 'o': case 'O': return COMMAND_PLAY_ONCE;
        case 'n': case 'N': return COMMAND_NEXT_SONG;
        case 'p': case 'P': return COMMAND_PREVIOUS_SONG;
        case 'q': case 'Q': return COMMAND_QUIT;
        case 'h': case 'H': case '?': return COMMAND_HELP;
        // The seek and pass commands have no case here, since the arrow keys that ask for them are
        // not single characters.
        default: return COMMAND_NONE;
    }
}

int channelOfMuteCommand(PlayCommand command) {
    switch (command) {
        case COMMAND_MUTE_A: return CHANNEL_A;
        case COMMAND_MUTE_B: return CHANNEL_B;
        case COMMAND_MUTE_BASS: return CHANNEL_BASS;
        case COMMAND_MUTE_DRUMS: return CHANNEL_DRUMS;
        default: return -1;
    }
}
