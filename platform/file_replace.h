#pragma once
// Replacing a file whole or not at all. New contents are written to a
// temporary file in the target's own directory, pushed to the disk, and put
// in the target's place in one step only once they are complete, so that
// whoever reads the target (or writes it at the same time) sees either the
// old file or the whole new one, never a mix or a cut. On failure the
// temporary file is removed and the target is as it was.
//
// Any thread; the functions keep no state. On failure errno says why.
#include <cstdio>
#include <string>

// How a file is written.
enum WriteWay {
    WRITE_REPLACING = 0,  // no such file yet, or a regular file: replace it whole
    WRITE_STRAIGHT,       // a terminal, a pipe, a device such as /dev/null (or a
                          // directory, which then fails to open): write into it
};

// The file that writing to `path` replaces: the path itself, or the file a
// symbolic link leads to, which need not exist yet (replacing the link
// would cut it off).
std::string fileToReplace(const char* path);

// WRITE_STRAIGHT when `path` exists as something that is no regular file.
WriteWay writeWayOf(const char* path);

// A new, empty file for writing (binary), in the directory of `target` and
// with a name no file has, its path in *temporary; the permissions a file
// made at `target` would get (an existing target's own). Refuses (nullptr)
// when the target is a file we may not write.
std::FILE* createFileBeside(const std::string& target, std::string* temporary);

// Flushes `file` and asks the system to store its data on the disk; false
// when that fails (a full disk shows at the latest here).
bool storeFileData(std::FILE* file);

// Puts `temporary` in the place of `target`, replacing it, in one step.
bool replaceFile(const std::string& temporary, const std::string& target);

// Removes a temporary file left by a failure (errno is kept as it was).
void removeTemporaryFile(const std::string& temporary);
