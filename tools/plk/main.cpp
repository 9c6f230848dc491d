// plk: render, inspect, dump and pack plonkbox 2 songs on the player's own
// engine.
#include <cstdio>
#include <cstring>

#include "tools/plk/commands.h"

namespace {

// Picks the plk command named by the first argument and hands over to its run function, whose
// return value becomes the exit status. Usage goes to standard output with status 0 when asked
// for, but to standard error with status 2 when the command is absent or unknown, so a script can
// tell the two apart.
const char* const USAGE =
    "usage: plk COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  render SONG.plk OUT.wav   render the song to a 44100 Hz mono 16-bit WAV\n"
    "  info SONG.plk             the song's length, how it ends, what it uses\n"
    "  play SONG.plk...          play songs on the sound device, the pattern on screen\n"
    "  dump SONG.plk             show the song's pattern as text (--json for JSON)\n"
    "  pack TEXT -o SONG.plk     make a song file from the text form of dump\n"
    "\n"
    "Run 'plk COMMAND --help' for the options of a command.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 ||
        std::strcmp(command, "help") == 0) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    // Skips the program and command names: for "plk dump a.plk --json" runDump gets a count of 2
    // and an array starting at "a.plk".
    if (std::strcmp(command, "render") == 0) return runRender(argc - 2, argv + 2);
    if (std::strcmp(command, "dump") == 0) return runDump(argc - 2, argv + 2);
    if (std::strcmp(command, "info") == 0) return runInfo(argc - 2, argv + 2);
    if (std::strcmp(command, "play") == 0) return runPlay(argc - 2, argv + 2);
    if (std::strcmp(command, "pack") == 0) return runPack(argc - 2, argv + 2);
    std::fprintf(stderr, "plk: unknown command '%s'\n\n%s", command, USAGE);
    return 2;
}
