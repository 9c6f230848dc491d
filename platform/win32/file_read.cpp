// Reading a whole file with Win32 calls; the bytes come from the process
// heap.
#include "platform/file_read.h"

#include <windows.h>

#include <cstdint>

namespace {

// Files larger than this are refused rather than attempted: a song is a few
// kilobytes, and a 32-bit process cannot hold anything near 4 GiB.
constexpr ULONGLONG LARGEST_FILE = 0x40000000;  // 1 GiB

// Reads until the size is reached, the file ends or a read fails; the
// bytes read so far are the text.
size_t readAll(HANDLE file, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        size_t left = size - done;
        DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(file, data + done, chunk, &got, nullptr) || got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace

FileReadResult readWholeFile(const char* path, uint8_t** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FILE_READ_CANNOT_OPEN;
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file, &fileSize)) fileSize.QuadPart = 0;
    if (fileSize.QuadPart < 0 || static_cast<ULONGLONG>(fileSize.QuadPart) > LARGEST_FILE) {
        CloseHandle(file);
        return FILE_READ_NO_MEMORY;
    }
    size_t byteCount = static_cast<size_t>(fileSize.QuadPart);
    // One byte more so that an empty file still gets a block of its own.
    uint8_t* bytes = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, byteCount + 1));
    if (bytes == nullptr) {
        CloseHandle(file);
        return FILE_READ_NO_MEMORY;
    }
    *size = readAll(file, bytes, byteCount);
    *data = bytes;
    CloseHandle(file);
    return FILE_READ_OK;
}

void freeFileData(uint8_t* data) {
    if (data != nullptr) HeapFree(GetProcessHeap(), 0, data);
}
