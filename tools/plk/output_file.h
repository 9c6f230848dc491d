#pragma once
// Where a plk command writes its result: a file, whole or not at all, or
// standard output ("-"), where every write, the flush and the close are
// checked. A file goes to a temporary file beside it (platform/file_replace.h)
// that replaces it only when complete: a full disk, a failed write or an
// interrupted command leave no partial file, and an existing file stays as it
// was. Terminals, pipes and devices such as /dev/null are written straight.
//
// One command's thread uses an OutputFile from open to finish or abandon.
#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
    std::FILE* stream;      // null once finished or abandoned
    std::string target;     // the file replaced at the end; empty when written straight
    std::string temporary;  // the file being written until then
    int error;              // errno of the first failed write, 0 while all is well
};

// Opens `path` ("-": standard output) for writing; `binary` keeps line ends
// as written on Windows. False with *reason set (strerror) when it cannot.
bool openOutput(const char* path, bool binary, OutputFile* out, std::string* reason);

// Writes `size` bytes; false (and the first failure's errno kept) when the
// stream refused them or an earlier write failed.
bool writeOutput(OutputFile* out, const void* data, size_t size);

// Flushes, checks, stores and closes the output, then puts the file in the
// target's place. False with *reason set when anything failed on the way;
// then the temporary file is gone and the target is as it was.
bool finishOutput(OutputFile* out, std::string* reason);

// Gives the output up: the temporary file is removed, the target untouched.
void abandonOutput(OutputFile* out);

// Writes `content` whole to `path` ("-": standard output) through the
// functions above: 0, or EXIT_FAILED after the message "plk COMMAND: cannot write
// ...: reason".
int writeWholeOutput(const char* command, const char* path, const std::string& content, bool binary);

// How messages name the output at `path`: "'song.plk'" (made safe to show)
// or "standard output".
std::string outputName(const char* path);

// Removes the temporary file of an output neither finished nor abandoned,
// when a command is cut short by running out of memory.
void removeUnfinishedOutput();
