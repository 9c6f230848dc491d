// plk dump: a song file's pattern as text or JSON.
#include <cstdio>
#include <cstring>
#include <string>

#include "song/song.h"
#include "tools/common/pattern_text.h"
#include "tools/common/shown_text.h"
#include "tools/plk/commands.h"
#include "tools/plk/input_file.h"
#include "tools/plk/output_file.h"
#include "tools/plk/plk_command_line.h"

namespace {

const char* const DUMP_USAGE =
    "usage: plk dump [--json] SONG.plk\n"
    "\n"
    "Prints the song's pattern as the player loads it: one line per row,\n"
    "the form that 'plk pack' reads back. With --json, the steps as\n"
    "{\"channels\": [{\"steps\": [{\"key\": ..., \"instrument\": ..., \"volume\": ...,\n"
    "\"effect\": ..., \"param\": ...}, ...64]}, ...4]}.\n"
    "\n"
    "Exit status: 0 done, 1 the file cannot be read or the output cannot be\n"
    "written (a full disk, say), 2 bad arguments.\n";

std::string jsonStep(const Step& step) {
    // The fixed text takes 60 characters and five 32-bit ints at most 11 each, so the longest step
    // needs 115 plus the terminator and fits. A further field means counting again.
    char text[128];
    std::snprintf(text, sizeof text,
                  "{\"key\": %d, \"instrument\": %d, \"volume\": %d, \"effect\": %d, \"param\": %d}",
                  static_cast<int>(step.key), static_cast<int>(step.instrument),
                  static_cast<int>(step.volume), static_cast<int>(step.effect),
                  static_cast<int>(step.param));
    return text;
}

// Separators go before each item except the first, because JSON allows no trailing comma. Channels
// are the outer array and rows the inner one, the same order as the indexes of steps.
std::string jsonPattern(const Pattern& pattern) {
    std::string text = "{\"channels\": [";
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        if (c > 0) text += ", ";
        text += "{\"steps\": [";
        for (int r = 0; r < ROWS_PER_PATTERN; ++r) {
            if (r > 0) text += ", ";
            text += jsonStep(pattern.steps[c][r]);
        }
        text += "]}";
    }
    text += "]}\n";
    return text;
}

// The entry with the null name ends the list, so new options go before it.
const OptionSpec DUMP_OPTIONS[] = {{"--json", false}, {nullptr, false}};
const CommandSpec DUMP = {&PLK_TOOL, "dump", DUMP_USAGE, DUMP_OPTIONS};

}  // namespace

int runDump(int argc, char** argv) {
    CommandLine line;
    const char* path = nullptr;
    int status = readCommandLine(DUMP, argc, argv, &line);
    if (status == GO_ON) status = oneSongOperand(DUMP, line, &path);
    if (status != GO_ON) return status;
    // With --json as the sole entry in DUMP_OPTIONS, any option found means JSON. A second option
    // would have to be told apart by name here.
    const bool json = !line.options.empty();

    std::string reason;
    Song* song = readSongFile(path, &reason);
    if (song == nullptr) {
        std::fprintf(stderr, "plk dump: cannot read '%s': %s\n", shownText(path).c_str(), reason.c_str());
        return EXIT_FAILED;
    }
    // The pattern is taken before the song is released, and from then on only the pattern is used.
    Pattern pattern = patternOfSong(*song);
    releaseSong(song);
    // The whole text is built in memory before the output is opened, so a song that cannot be read
    // prints nothing to standard output.
    return writeWholeOutput("dump", "-", json ? jsonPattern(pattern) : formatPattern(pattern), false);
}
