// plkhost: a stand-in for the media player that loads an input plug-in DLL
// and drives it as the player would, reporting what it sees.
#include <cstdio>

#include "tools/common/command_line.h"
#include "tools/plkhost/commands.h"

namespace {

// Picks the command named on the command line, runs it and returns its exit status. main looks for
// a request for help first, then checks that plug-in and command are there, finds the command by
// name and hands it the plug-in's path with the remaining arguments. main itself loads nothing, so
// a mistyped command is refused without touching the DLL. The defaults and exit numbers in this
// text are written out by hand and have to follow HostOptions and the EXIT_ constants.
const char USAGE[] =
    "usage: plkhost PLUGIN.dll COMMAND [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "Loads an input plug-in (LoadLibrary, winampGetInModule2, version 0x100),\n"
    "gives it a main window, an output device and the visualisation and DSP\n"
    "services, calls Init, runs COMMAND, calls Quit, and prints key=value lines.\n"
    "\n"
    "Commands:\n"
    "  play SONG OUT.wav      Play, wait for the end-of-file message or the time\n"
    "                         limit, Stop; OUT.wav gets every byte written\n"
    "  session SCRIPT         run a script, one call per line: play FILE, wait MS,\n"
    "                         wait-eof MS, stop, pause, unpause, is-paused,\n"
    "                         config-ok LIST, config-cancel LIST, stats, thread,\n"
    "                         heap, process (handles, committed private bytes),\n"
    "                         output RATE BUFFER_MS (for the next songs)\n"
    "                         (option --wav OUT.wav keeps the output)\n"
    "  config                 open the configuration dialog, --set LIST (such as\n"
    "                         400=1,300=1), then --ok (default), --cancel or --close;\n"
    "                         prints the settings and the settings file\n"
    "                         (--infobox opens it through InfoBox, --while-playing SONG)\n"
    "  title PATH...          GetFileInfo for each PATH (\"\" for the last played);\n"
    "                         --play FILE first, --no-title-buffer, --null-path\n"
    "  about                  About, and the message box it showed\n"
    "  dialog-info            the configuration dialog's controls in dialog units\n"
    "\n"
    "Options:\n"
    "  --ini-dir DIR          the settings directory the main window names\n"
    "  --no-ini-dir           the main window names none (the default)\n"
    "  --no-main-window       give the plug-in no valid main window\n"
    "  --rate X               output speed in multiples of real time, 0 = at once\n"
    "                         (default 0)\n"
    "  --buffer-ms MS         output buffer length (default 500)\n"
    "  --stop-after SECONDS   time limit of play (default 60)\n"
    "  --dsp                  a DSP that plays every sample twice\n"
    "  --fail-open            the output refuses to open\n"
    "  --no-capture           keep none of the output (for long runs)\n"
    "  --mute LIST            mute channels (A,B,Bass,Drums) in the dialog first\n"
    "  --play-once 0|1        choose looping in the dialog first\n"
    "\n"
    "Exit status: 0 done, 2 bad usage, 3 the plug-in cannot be loaded,\n"
    "4 the host failed.\n";

using RunCommand = int (*)(const char* plugin, int argc, char** argv);

// A new command needs an entry here as well as its lines in USAGE; findCommand looks up argv[2]
// among these names.
const ToolCommand<RunCommand> COMMANDS[] = {
    {"play", runPlay},   {"session", runSession}, {"config", runConfig},
    {"title", runTitle}, {"about", runAbout},     {"dialog-info", runDialogInfo},
};

}  // namespace

int main(int argc, char** argv) {
    // Runs before the count is checked, so that "plkhost --help", where argc is just 2, prints the
    // usage and returns 0. A request for help after the command is found here too.
    for (int i = 1; i < argc; ++i) {
        if (isHelpArgument(argv[i])) {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    // The shortest complete line has the program, the plug-in and the command. The usage goes to
    // standard error here, but to standard output when it was asked for.
    if (argc < 3) {
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    const char* command = argv[2];
    const ToolCommand<RunCommand>* known = findCommand(COMMANDS, command);
    if (known != nullptr) {
        // Skips program, plug-in and command: for "plkhost a.dll play s out.wav" argc is 5 and
        // runPlay gets 2 arguments, "s" and "out.wav".
        return known->run(argv[1], argc - 3, argv + 3);
    }
    std::fprintf(stderr, "plkhost: unknown command '%s' (see --help)\n", command);
    return EXIT_USAGE;
}
