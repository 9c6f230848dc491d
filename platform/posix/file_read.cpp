// Reading a whole file with POSIX calls.
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Reads until the size is reached, the file ends or a read fails; the
// bytes read so far are the text.
size_t readAll(int fd, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace

FileReadResult readWholeFile(const char* path, uint8_t** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FILE_READ_CANNOT_OPEN;
    struct stat info;
    // A directory opens for reading on POSIX but is no file to load.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return FILE_READ_CANNOT_OPEN;
    }
    if (info.st_size < 0 || static_cast<uintmax_t>(info.st_size) > SIZE_MAX - 1) {
        close(fd);
        return FILE_READ_NO_MEMORY;
    }
    size_t fileSize = static_cast<size_t>(info.st_size);
    // One byte more so that an empty file still gets a block of its own.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(fileSize + 1));
    if (bytes == nullptr) {
        close(fd);
        return FILE_READ_NO_MEMORY;
    }
    *size = readAll(fd, bytes, fileSize);
    *data = bytes;
    close(fd);
    return FILE_READ_OK;
}

void freeFileData(uint8_t* data) {
    std::free(data);
}
