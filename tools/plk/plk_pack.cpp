// plk pack: the text form of a pattern into a song file.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_identity.h"
#include "song/song_writer.h"
#include "tools/common/pattern_text.h"
#include "tools/common/shown_text.h"
#include "tools/plk/commands.h"
#include "tools/plk/input_file.h"
#include "tools/plk/output_file.h"
#include "tools/plk/plk_command_line.h"

namespace {

// Turns the text form of a pattern into a song file in three steps: read the text, parse it into a
// Pattern, pack that into bytes. Each step runs only if the one before succeeded, and the output
// is not touched until the packed bytes are complete, so a bad text leaves an existing song file
// as it was.
const char* const PACK_USAGE =
    "usage: plk pack TEXT -o SONG.plk\n"
    "\n"
    "Makes a song file from the text form that 'plk dump' prints (TEXT may\n"
    "be '-' for standard input, SONG.plk '-' for standard output). Rows left\n"
    "out are empty, but a text must hold at least one; lines starting with '#'\n"
    "are comments; lines may end in LF, CR LF or CR, and a UTF-8 byte order\n"
    "mark at the start is skipped. The song file is written beside SONG.plk\n"
    "under another name and takes its place only once it is complete.\n"
    "\n"
    "Exit status: 0 done, 1 a file cannot be read or written, 2 bad arguments,\n"
    "a bad text or SONG.plk naming the text itself.\n";

const OptionSpec PACK_OPTIONS[] = {{"-o", true}, {nullptr, false}};
const CommandSpec PACK = {&PLK_TOOL, "pack", PACK_USAGE, PACK_OPTIONS};

}  // namespace

int runPack(int argc, char** argv) {
    CommandLine line;
    const int status = readCommandLine(PACK, argc, argv, &line);
    if (status != GO_ON) return status;
    // Tests for too many come apart from the tests for none so that each mistake gets its own
    // message. Past these four checks there is exactly one operand and one -o, so both index 0
    // reads below are valid.
    if (line.options.size() > 1) return usageError(PACK, "more than one -o given");
    if (line.operands.size() > 1) return usageError(PACK, "more than one text given");
    if (line.operands.empty()) return usageError(PACK, "no text given");
    if (line.options.empty()) return usageError(PACK, "no output file given (-o SONG.plk)");
    const char* input = line.operands[0];
    const char* output = line.options[0].value;
    const bool fromStdin = std::strcmp(input, "-") == 0;
    // A '-' on either side is a standard stream and not a file name, so the comparison is skipped.
    // It has to come before any writing, as the finished song would otherwise replace its own
    // source text.
    if (!fromStdin && std::strcmp(output, "-") != 0 && isSameFile(input, output)) {
        std::fprintf(stderr, "plk pack: '%s' is the text itself; choose another output file\n",
                     shownText(output).c_str());
        return EXIT_USAGE;
    }

    std::string text;
    std::string reason;
    if (!readInputFile(input, true, &text, &reason)) {
        std::fprintf(stderr, "plk pack: cannot read '%s': %s\n", shownText(input).c_str(), reason.c_str());
        return EXIT_FAILED;
    }
    Pattern pattern;
    PatternTextError error;
    if (!parsePattern(text, &pattern, &error)) {
        // A line of 0 or less means the error belongs to no single line, and the number is left
        // out: "song.txt:12: ..." against "song.txt: ...".
        const std::string where = shownText(input) + (error.line > 0 ? ":" + std::to_string(error.line) : "");
        std::fprintf(stderr, "plk pack: %s: %s\n", where.c_str(), error.message.c_str());
        return EXIT_USAGE;
    }
    std::string packed;
    PackResult result = packSong(pattern, &packed);
    if (result != PACK_OK) {
        std::fprintf(stderr, "plk pack: %s: cannot store this song: %s\n", shownText(input).c_str(),
                     packResultText(result));
        // A pattern that parses but cannot be packed counts as a fault in the text, so it gives
        // the same status as a parse error and not EXIT_FAILED.
        return EXIT_USAGE;
    }
    return writeWholeOutput("pack", output, packed, true);
}
