// Replacing a file with POSIX calls: mkstemp beside the target, fsync, rename.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// Leaves room in a file name of at most 255 bytes for the dot and suffix.
constexpr size_t NAME_BYTES_KEPT = 200;
// As many as Linux follows in one path.
constexpr int MAX_LINKS_FOLLOWED = 40;

// The permissions of a new file, as open() would give them.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string fileToReplace(const char* path) {
    // Link by link, as open() follows them, to a file that may not exist
    // yet; a loop of links ends where the system gives up too.
    std::string file = path;
    for (int links = 0; links < MAX_LINKS_FOLLOWED; ++links) {
        struct stat info;
        if (lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        char target[PATH_MAX];
        const ssize_t length = readlink(file.c_str(), target, sizeof target - 1);
        if (length <= 0) break;
        const std::string next(target, static_cast<size_t>(length));
        const size_t slash = file.rfind('/');
        file = next[0] == '/' || slash == std::string::npos ? next : file.substr(0, slash + 1) + next;
    }
    return file;
}

WriteWay writeWayOf(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return WRITE_REPLACING;
    return S_ISREG(info.st_mode) ? WRITE_REPLACING : WRITE_STRAIGHT;
}

std::FILE* createFileBeside(const std::string& target, std::string* temporary) {
    mode_t mode = newFileMode();
    struct stat info;
    if (stat(target.c_str(), &info) == 0) {
        if (access(target.c_str(), W_OK) != 0) return nullptr;
        mode = info.st_mode & 07777;
    }
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = directory + "." + name.substr(0, NAME_BYTES_KEPT) + ".plk-XXXXXX";
    int fd = mkostemp(&pattern[0], O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE* file = nullptr;
    if (fchmod(fd, mode) == 0) file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int why = errno;
        close(fd);
        unlink(pattern.c_str());
        errno = why;
        return nullptr;
    }
    *temporary = pattern;
    return file;
}

bool storeFileData(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    while (fsync(fileno(file)) != 0) {
        // A file system that cannot sync files has nothing more to store.
        if (errno == EINVAL || errno == ENOTSUP) return true;
        if (errno != EINTR) return false;
    }
    return true;
}

bool replaceFile(const std::string& temporary, const std::string& target) {
    return std::rename(temporary.c_str(), target.c_str()) == 0;
}

void removeTemporaryFile(const std::string& temporary) {
    const int why = errno;
    unlink(temporary.c_str());
    errno = why;
}
