// Loading an input plug-in DLL and checking its descriptor.
#include "tools/plkhost/plugin_loader.h"

namespace {

using GetInModule = In_Module*(__cdecl*)();

}  // namespace

// *module and *plugin are set only on success; a failure leaves both untouched. Each failure after
// LoadLibraryA frees the DLL first, so the caller has a module to release only when this returns
// true.
bool loadPlugin(const char* path, HMODULE* module, In_Module** plugin, std::string* error) {
    HMODULE loaded = LoadLibraryA(path);
    if (loaded == nullptr) {
        *error = std::string("cannot load plug-in DLL ") + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    FARPROC entry = GetProcAddress(loaded, "winampGetInModule2");
    if (entry == nullptr) {
        *error = std::string(path) + " does not export winampGetInModule2: not an input plug-in";
        FreeLibrary(loaded);
        return false;
    }
    GetInModule getInModule = reinterpret_cast<GetInModule>(reinterpret_cast<void*>(entry));
    In_Module* descriptor = getInModule();
    if (descriptor == nullptr) {
        *error = std::string(path) + ": winampGetInModule2 returned no descriptor";
        FreeLibrary(loaded);
        return false;
    }
    // The version is read and put into the message before FreeLibrary, because the descriptor
    // comes from the DLL and may not outlive it.
    if (descriptor->version != IN_MODULE_VERSION) {
        // A 32-bit value prints as at most ten characters, such as 0x101, well within the buffer.
        char text[64];
        wsprintfA(text, "0x%X", descriptor->version);
        *error = std::string(path) + ": descriptor version " + text + ", expected 0x100";
        FreeLibrary(loaded);
        return false;
    }
    *module = loaded;
    *plugin = descriptor;
    return true;
}
