// Reading the plk tool's input files.
#include "tools/plk/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "song/song_codec.h"
#include "song/song_limits.h"

namespace {

// Loads an input under a size limit and hands the bytes to the song decoder or the player maker.
// readInputFile checks a named path with stat before opening it, then readStream enforces the
// limit again while reading; standard input gets only that second check. Failures come back as a
// false or null result with the cause in *reason.
const char* const TOO_LARGE = "more than the " SONG_FILE_SIZE_LIMIT_TEXT " plk reads (a song file is a few kilobytes)";

// An error of 0 means the stream failed without setting errno, where strerror would give a text
// that describes no failure.
std::string readFailure(int error) { return error != 0 ? std::strerror(error) : "read error"; }

// The rest of the stream, up to the limit.
bool readStream(std::FILE* stream, std::string* content, std::string* reason) {
    char buffer[16384];
    size_t got;
    // Cleared so that an older error is not reported as the cause of a failed read.
    errno = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        // Checked before appending, so content never exceeds the limit and the subtraction cannot
        // wrap. Input of exactly the limit is accepted.
        if (got > SONG_FILE_SIZE_LIMIT - content->size()) {
            *reason = TOO_LARGE;
            return false;
        }
        content->append(buffer, got);
    }
    // fread gives 0 both at the end and on an error; only ferror tells them apart.
    if (!std::ferror(stream)) return true;
    *reason = readFailure(errno);
    return false;
}

// Whether `path` names a regular file not above the limit, before opening it
// (opening a named pipe would wait for a writer).
bool isReadableFile(const char* path, std::string* reason) {
    struct stat info;
    if (stat(path, &info) != 0) {
        // A size that does not fit the system's own record of it.
        *reason = errno == EOVERFLOW ? TOO_LARGE : readFailure(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *reason = "is a directory";
        return false;
    }
    // stat follows symbolic links, so a link to a regular file passes.
    if (!S_ISREG(info.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    if (info.st_size > static_cast<off_t>(SONG_FILE_SIZE_LIMIT)) {
        *reason = std::to_string(static_cast<unsigned long long>(info.st_size)) + " bytes, " + TOO_LARGE;
        return false;
    }
    return true;
}

}  // namespace

bool readInputFile(const char* path, bool allowStdin, std::string* content, std::string* reason) {
    // readStream counts what is already in content against the limit, so it has to start empty.
    content->clear();
    // Without allowStdin, "-" is treated as an ordinary file name.
    if (allowStdin && std::strcmp(path, "-") == 0) return readStream(stdin, content, reason);
    if (!isReadableFile(path, reason)) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *reason = readFailure(errno);
        return false;
    }
    // The result is held so that the file is closed on failure too. The limit still applies here
    // if the file has grown since stat.
    const bool read = readStream(file, content, reason);
    std::fclose(file);
    return read;
}

Song* readSongFile(const char* path, std::string* reason, SongDecodeReport* report) {
    std::string text;
    if (!readInputFile(path, false, &text, reason)) return nullptr;
    Song* song = decodeSong(reinterpret_cast<const uint8_t*>(text.data()), text.size(), report);
    if (song == nullptr) *reason = "not enough memory";
    return song;
}

Player* readSongPlayer(const char* path, SongAcceptance acceptance, std::string* reason, SongDecodeReport* report) {
    std::string text;
    if (!readInputFile(path, false, &text, reason)) return nullptr;
    const MadePlayer made = makePlayer(reinterpret_cast<const uint8_t*>(text.data()), text.size(), acceptance);
    // Copied before the outcome is looked at, so the caller gets the report for refused data as
    // well. When reading the file fails, *report is left untouched.
    if (report != nullptr) *report = made.report;
    if (made.outcome == PLAYER_REFUSED) *reason = songDataStateText(made.report.state);
    if (made.outcome == PLAYER_OUT_OF_MEMORY) *reason = "not enough memory";
    return made.player;
}
