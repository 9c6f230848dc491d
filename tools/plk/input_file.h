#pragma once
// Reading the plk tool's input files, with a reason the user can act on
// when that fails.
#include <string>

// Reads the whole file at `path` ("-" for standard input when allowStdin).
// On failure *reason says why, e.g. "No such file or directory".
bool readInputFile(const char* path, bool allowStdin, std::string* content, std::string* reason);
