// plk pack: the text form of a pattern into a song file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/plk/command_line.h"
#include "tools/plk/commands.h"
#include "tools/plk/input_file.h"
#include "tools/plk/pattern_text.h"
#include "song/song_writer.h"

namespace {

// Reads a pattern in text form, parses it, packs it in memory and writes the song file. runPack
// goes through these stages in order and stops at the first that fails, with status 2 when the
// arguments or the text are at fault and 1 for reading or writing. The output is opened last, so a
// text that fails to parse or pack leaves an existing file as it was.
const char* const PACK_USAGE =
    "usage: plk pack TEXT -o SONG.plk\n"
    "\n"
    "Makes a song file from the text form that 'plk dump' prints (TEXT may\n"
    "be '-' for standard input). Rows left out are empty; lines starting\n"
    "with '#' are comments. Exit status 2 for a bad text, 1 when a file\n"
    "cannot be read or written.\n";

const OptionSpec PACK_OPTIONS[] = {{"-o", true}, {nullptr, false}};
const CommandSpec PACK = {"pack", PACK_USAGE, PACK_OPTIONS};

bool writeWholeFile(const char* path, const std::string& content, std::string* reason) {
    // Binary mode, since on Windows text mode would turn each 0x0A byte into two.
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        *reason = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // fclose writes out what is still buffered, so it can fail after a complete fwrite; it also
    // runs after a short one, to free the handle.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) *reason = "write failed";
    return ok;
}

}  // namespace

int runPack(int argc, char** argv) {
    CommandLine line;
    const int status = readCommandLine(PACK, argc, argv, &line);
    if (status != GO_ON) return status;
    // Once these four checks pass there is exactly one operand and one option, so both [0] reads
    // below are valid, and the option can only be -o.
    if (line.options.size() > 1) return usageError(PACK, "more than one -o given");
    if (line.operands.size() > 1) return usageError(PACK, "more than one text given");
    if (line.operands.empty()) return usageError(PACK, "no text given");
    if (line.options.empty()) return usageError(PACK, "no output file given (-o SONG.plk)");
    const char* input = line.operands[0];
    const char* output = line.options[0].value;

    std::string text;
    std::string reason;
    if (!readInputFile(input, true, &text, &reason)) {
        std::fprintf(stderr, "plk pack: cannot read '%s': %s\n", input, reason.c_str());
        return 1;
    }
    Pattern pattern;
    PatternTextError error;
    if (!parsePattern(text, &pattern, &error)) {
        std::fprintf(stderr, "plk pack: %s:%d: %s\n", input, error.line, error.message.c_str());
        return 2;
    }
    std::string packed;
    PackResult result = packSong(pattern, &packed);
    if (result != PACK_OK) {
        std::fprintf(stderr, "plk pack: %s: cannot store this song: %s\n", input, packResultText(result));
        return 2;
    }
    if (!writeWholeFile(output, packed, &reason)) {
        std::fprintf(stderr, "plk pack: cannot write '%s': %s\n", output, reason.c_str());
        return 1;
    }
    return 0;
}
