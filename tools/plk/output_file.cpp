// plk's outputs, whole or not at all.
#include "tools/plk/output_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/file_replace.h"
#include "tools/common/shown_text.h"
#include "tools/plk/commands.h"

namespace {

bool toStandardOutput(const char* path) { return std::strcmp(path, "-") == 0; }

// The temporary file being written, for removeUnfinishedOutput: a command
// writes one output at a time.
std::string unfinished;

// A file is written in large writes at offsets that are multiples of the
// buffer's size: the kernel then keeps its page cache in large blocks, where
// stdio's default 4 KiB buffer leaves writes of 4 and 28 KiB that cost half
// as much again. One output at a time uses it, from open to close.
constexpr size_t FILE_BUFFER_BYTES = 256 * 1024;
char fileBuffer[FILE_BUFFER_BYTES];

// The errno of a failure that set none.
int reasonOf(int error) { return error != 0 ? error : EIO; }

}  // namespace

bool openOutput(const char* path, bool binary, OutputFile* out, std::string* reason) {
    *out = OutputFile{nullptr, "", "", 0};
    if (toStandardOutput(path)) {
#ifdef _WIN32
        if (binary) _setmode(_fileno(stdout), _O_BINARY);
#endif
        out->stream = stdout;
        return true;
    }
    if (writeWayOf(path) == WRITE_STRAIGHT) {
        out->stream = std::fopen(path, binary ? "wb" : "w");
    } else {
        out->target = fileToReplace(path);
        out->stream = createFileBeside(out->target, &out->temporary);
        unfinished = out->temporary;
        if (out->stream != nullptr) std::setvbuf(out->stream, fileBuffer, _IOFBF, FILE_BUFFER_BYTES);
    }
    if (out->stream == nullptr) *reason = std::strerror(reasonOf(errno));
    return out->stream != nullptr;
}

bool writeOutput(OutputFile* out, const void* data, size_t size) {
    if (out->error != 0) return false;
    errno = 0;
    if (std::fwrite(data, 1, size, out->stream) == size) return true;
    out->error = reasonOf(errno);
    return false;
}

bool finishOutput(OutputFile* out, std::string* reason) {
    int error = out->error;
    if (error == 0 && std::fflush(out->stream) != 0) error = reasonOf(errno);
    if (error == 0 && std::ferror(out->stream)) error = EIO;
    if (error == 0 && !out->temporary.empty() && !storeFileData(out->stream)) error = reasonOf(errno);
    // Some file systems tell of a failed write only when the file is closed.
    if (std::fclose(out->stream) != 0 && error == 0) error = reasonOf(errno);
    out->stream = nullptr;
    unfinished.clear();
    if (error == 0 && !out->temporary.empty() && !replaceFile(out->temporary, out->target)) error = reasonOf(errno);
    if (error == 0) return true;
    if (!out->temporary.empty()) removeTemporaryFile(out->temporary);
    *reason = std::strerror(error);
    return false;
}

void abandonOutput(OutputFile* out) {
    if (out->stream == nullptr) return;
    if (out->stream != stdout) std::fclose(out->stream);
    out->stream = nullptr;
    unfinished.clear();
    if (!out->temporary.empty()) removeTemporaryFile(out->temporary);
}

void removeUnfinishedOutput() {
    if (!unfinished.empty()) removeTemporaryFile(unfinished);
    unfinished.clear();
}

std::string outputName(const char* path) {
    return toStandardOutput(path) ? "standard output" : "'" + shownText(path) + "'";
}

int writeWholeOutput(const char* command, const char* path, const std::string& content, bool binary) {
    OutputFile out;
    std::string reason;
    if (openOutput(path, binary, &out, &reason)) {
        writeOutput(&out, content.data(), content.size());
        if (finishOutput(&out, &reason)) return 0;
    }
    std::fprintf(stderr, "plk %s: cannot write %s: %s\n", command, outputName(path).c_str(), reason.c_str());
    return EXIT_FAILED;
}
