// Replacing a file with Win32 calls: GetTempFileName beside the target,
// _commit, MoveFileEx with replacing.
#include "platform/file_replace.h"

#include <windows.h>
#include <io.h>

#include <cerrno>

namespace {

// The errno closest to the last Win32 error, for strerror.
void setErrnoFromLastError() {
    switch (GetLastError()) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: errno = EACCES; break;
        default: errno = EIO; break;
    }
}

std::string directoryOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\:");
    if (separator == std::string::npos) return ".";
    if (path[separator] == ':') return path.substr(0, separator + 1) + ".";
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

}  // namespace

std::string fileToReplace(const char* path) {
    // Links are rare on Windows and MoveFileEx replaces the file a link
    // names as any other.
    return path;
}

WriteWay writeWayOf(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return WRITE_STRAIGHT;
    // NUL, CON, a named pipe: they open, but are no file on a disk.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return WRITE_REPLACING;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? WRITE_REPLACING : WRITE_STRAIGHT;
}

std::FILE* createFileBeside(const std::string& target, std::string* temporary) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return nullptr;
    }
    char name[MAX_PATH + 1];
    if (GetTempFileNameA(directoryOf(target).c_str(), "plk", 0, name) == 0) {
        setErrnoFromLastError();
        return nullptr;
    }
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        const int why = errno;
        DeleteFileA(name);
        errno = why;
        return nullptr;
    }
    *temporary = name;
    return file;
}

bool storeFileData(std::FILE* file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool replaceFile(const std::string& temporary, const std::string& target) {
    if (MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    setErrnoFromLastError();
    return false;
}

void removeTemporaryFile(const std::string& temporary) {
    const int why = errno;
    DeleteFileA(temporary.c_str());
    errno = why;
}
