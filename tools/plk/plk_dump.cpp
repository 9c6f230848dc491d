// plk dump: a song file's pattern as text or JSON.
#include <cstdio>
#include <cstring>
#include <string>

#include "song/song.h"
#include "tools/plk/command_line.h"
#include "tools/plk/commands.h"
#include "tools/plk/input_file.h"
#include "tools/plk/pattern_text.h"

namespace {

const char* const DUMP_USAGE =
    "usage: plk dump [--json] SONG.plk\n"
    "\n"
    "Prints the song's pattern as the player loads it: one line per row,\n"
    "the form that 'plk pack' reads back. With --json, the steps as\n"
    "{\"channels\": [{\"steps\": [{\"key\": ..., \"instrument\": ..., \"volume\": ...,\n"
    "\"effect\": ..., \"param\": ...}, ...64]}, ...4]}.\n";

std::string jsonStep(const Step& step) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "{\"key\": %d, \"instrument\": %d, \"volume\": %d, \"effect\": %d, \"param\": %d}",
                  static_cast<int>(step.key), static_cast<int>(step.instrument),
                  static_cast<int>(step.volume), static_cast<int>(step.effect),
                  static_cast<int>(step.param));
    return text;
}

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

const OptionSpec DUMP_OPTIONS[] = {{"--json", false}, {nullptr, false}};

int dumpUsageError(const std::string& problem) { return usageError("dump", problem, DUMP_USAGE); }

}  // namespace

int runDump(int argc, char** argv) {
    CommandLine line;
    std::string problem;
    if (!parseCommandLine(argc, argv, DUMP_OPTIONS, &line, &problem)) return dumpUsageError(problem);
    if (line.help) {
        std::fputs(DUMP_USAGE, stdout);
        return 0;
    }
    if (line.operands.empty()) return dumpUsageError("no song file given");
    if (line.operands.size() > 1) return dumpUsageError("more than one song file given");
    const bool json = !line.options.empty();
    const char* path = line.operands[0];

    std::string reason;
    Song* song = readSongFile(path, &reason);
    if (song == nullptr) {
        std::fprintf(stderr, "plk dump: cannot read '%s': %s\n", path, reason.c_str());
        return 1;
    }
    Pattern pattern = patternOfSong(*song);
    releaseSong(song);
    std::string out = json ? jsonPattern(pattern) : formatPattern(pattern);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
