// Reading the plk tool's input files.
#include "tools/plk/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_read.h"
#include "song/song_codec.h"

namespace {

// Why a file that readWholeFile could not open is not readable.
std::string whyNotReadable(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return std::strerror(errno);
    // Checked before the fopen below, because opening a directory for reading can succeed on POSIX
    // systems.
    if (S_ISDIR(info.st_mode)) return "is a directory";
    // This also has to come before fopen: opening a FIFO for reading would block until some
    // process opened it for writing.
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::strerror(errno);
    std::fclose(file);
    return "cannot be opened";
}

bool readStdin(std::string* content, std::string* reason) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) content->append(buffer, got);
    // fread returns 0 at the end of the input as well as on an error, so only ferror tells them
    // apart. Bytes read before an error stay in *content.
    if (std::ferror(stdin)) {
        *reason = "read error";
        return false;
    }
    return true;
}

}  // namespace

bool readInputFile(const char* path, bool allowStdin, std::string* content, std::string* reason) {
    content->clear();
    // Without allowStdin, "-" is an ordinary file name and goes to readWholeFile.
    if (allowStdin && std::strcmp(path, "-") == 0) return readStdin(content, reason);
    uint8_t* data = nullptr;
    size_t size = 0;
    FileReadResult result = readWholeFile(path, &data, &size);
    if (result == FILE_READ_CANNOT_OPEN) {
        *reason = whyNotReadable(path);
        return false;
    }
    if (result == FILE_READ_NO_MEMORY) {
        *reason = "too large to load";
        return false;
    }
    content->assign(reinterpret_cast<const char*>(data), size);
    // The assign above copied the bytes into *content, so the buffer from readWholeFile is no
    // longer needed.
    freeFileData(data);
    return true;
}

Song* readSongFile(const char* path, std::string* reason, SongDecodeReport* report) {
    std::string text;
    if (!readInputFile(path, false, &text, reason)) return nullptr;
    Song* song = decodeSong(reinterpret_cast<const uint8_t*>(text.data()), text.size(), report);
    if (song == nullptr) *reason = "not enough memory";
    return song;
}
