#pragma once
// The path given to the last Play, named by GetFileInfo without a path.
#include <cstddef>

constexpr size_t LAST_FILE_NAME_SIZE = 260;

extern char lastFileName[LAST_FILE_NAME_SIZE];

// Keeps `path`, cut to LAST_FILE_NAME_SIZE - 1 characters.
void rememberFileName(const char* path);
