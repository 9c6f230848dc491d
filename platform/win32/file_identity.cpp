// One file under two names: the same volume and file index.
#include "platform/file_identity.h"

#include <windows.h>

namespace {

// Access 0 asks for the file's attributes only, not its contents, and OPEN_EXISTING keeps a
// missing path from being created. Without FILE_FLAG_BACKUP_SEMANTICS a directory could not be
// opened.
bool identify(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool isSameFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    if (!identify(a, &first) || !identify(b, &second)) return false;
    // A file index is unique only within its volume, so the serial number and both index halves
    // must match.
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}
