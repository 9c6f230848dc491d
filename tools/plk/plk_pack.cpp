// plk pack: the text form of a pattern into a song file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/plk/commands.h"
#include "tools/plk/input_file.h"
#include "tools/plk/pattern_text.h"
#include "tools/plk/song_packer.h"

namespace {

const char* const PACK_USAGE =
    "usage: plk pack TEXT -o SONG.plk\n"
    "\n"
    "Makes a song file from the text form that 'plk dump' prints (TEXT may\n"
    "be '-' for standard input). Rows left out are empty; lines starting\n"
    "with '#' are comments. Exit status 2 for a bad text, 1 when a file\n"
    "cannot be read or written.\n";

int usageError(const char* problem) {
    std::fprintf(stderr, "plk pack: %s\n\n%s", problem, PACK_USAGE);
    return 2;
}

bool writeWholeFile(const char* path, const std::string& content, std::string* reason) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        *reason = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    if (std::fclose(file) != 0) ok = false;
    if (!ok) *reason = "write failed";
    return ok;
}

}  // namespace

int runPack(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(PACK_USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc) return usageError("-o needs a file name");
            if (output != nullptr) return usageError("more than one -o given");
            output = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usageError((std::string("unknown option '") + argv[i] + "'").c_str());
        } else if (input == nullptr) {
            input = argv[i];
        } else {
            return usageError("more than one text given");
        }
    }
    if (input == nullptr) return usageError("no text given");
    if (output == nullptr) return usageError("no output file given (-o SONG.plk)");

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
