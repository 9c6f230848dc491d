#pragma once
// Reading a whole file into memory.
#include <cstddef>
#include <cstdint>

enum FileReadResult { FILE_READ_OK = 0, FILE_READ_CANNOT_OPEN = 1, FILE_READ_NO_MEMORY = 2 };

// Opens an existing file for reading (sharing read and write with others)
// and reads it whole. On FILE_READ_OK *data holds *size bytes (the bytes
// actually read), to be given back with freeFileData.
FileReadResult readWholeFile(const char* path, uint8_t** data, size_t* size);
void freeFileData(uint8_t* data);
