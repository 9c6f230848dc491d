// The drum files are "WAVE" resources of the module that carries them (the
// plug-in DLL, or a test program linked with the same resources).
#include "platform/drum_resources.h"

#include <windows.h>

bool findDrumResource(void* module, int id, const uint8_t** data, size_t* size) {
    // Resource ordinals are 16-bit; anything else would be taken for a name.
    if (id <= 0 || id > 0xFFFF) return false;
    HMODULE handle = static_cast<HMODULE>(module);
    HRSRC info = FindResourceA(handle, MAKEINTRESOURCEA(id), "WAVE");
    if (info == nullptr) return false;
    HGLOBAL loaded = LoadResource(handle, info);
    if (loaded == nullptr) return false;
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) return false;
    *data = static_cast<const uint8_t*>(bytes);
    *size = SizeofResource(handle, info);
    return true;
}
