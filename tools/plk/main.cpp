// plk: render, inspect, dump and pack plonkbox 2 songs on the player's own
// engine.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "tools/common/command_line.h"
#include "tools/common/shown_text.h"
#include "tools/plk/commands.h"
#include "tools/plk/output_file.h"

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

using RunCommand = int (*)(int argc, char** argv);

const ToolCommand<RunCommand> COMMANDS[] = {
    {"render", runRender}, {"dump", runDump}, {"info", runInfo}, {"play", runPlay}, {"pack", runPack},
};

int runCommand(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    const char* command = argv[1];
    if (isHelpArgument(command) || std::strcmp(command, "help") == 0) {
        return writeWholeOutput("help", "-", USAGE, false);
    }
    const ToolCommand<RunCommand>* known = findCommand(COMMANDS, command);
    if (known != nullptr) return known->run(argc - 2, argv + 2);
    std::fprintf(stderr, "plk: unknown command '%s'\n\n%s", shownExcerpt(command, EXCERPT_CHARACTERS).c_str(), USAGE);
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    // Every input is bounded (input_file.h), so memory runs out only when the
    // machine has next to none; that ends the command with a message, not an
    // abort, and removes the output begun, as any other failure does.
    try {
        return runCommand(argc, argv);
    } catch (const std::bad_alloc&) {
        removeUnfinishedOutput();
        std::fputs("plk: not enough memory\n", stderr);
        return EXIT_FAILED;
    }
}
