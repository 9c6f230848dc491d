// The descriptor the player takes from the DLL, and the DLL's entry points.
#include "host/descriptor.h"

#include "host/plugin_callbacks.h"

namespace {

// The record holds writable pointers; these arrays give it storage of its
// own rather than pointing into string literals.
char descriptionText[] = PLUGIN_DESCRIPTION;
// Extension and description, the list closed by an empty string.
char fileExtensions[] = "plk\0Plonkbox 2 Song\0";

}  // namespace

In_Module inModule = {
    IN_MODULE_VERSION,
    descriptionText,
    nullptr,  // hMainWindow, given by the player
    nullptr,  // hDllInstance, given by the player
    fileExtensions,
    0,  // is_seekable
    1,  // UsesOutputPlug
    pluginConfig,
    pluginAbout,
    pluginInit,
    pluginQuit,
    pluginGetFileInfo,
    pluginInfoBox,
    pluginIsOurFile,
    pluginPlay,
    pluginPause,
    pluginUnPause,
    pluginIsPaused,
    pluginStop,
    pluginGetLength,
    pluginGetOutputTime,
    pluginSetOutputTime,
    pluginSetVolume,
    pluginSetPan,
    // The visualisation, DSP and SetInfo services come from the player.
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    pluginEQSet,
    nullptr,  // SetInfo
    nullptr,  // outMod
};

extern "C" __declspec(dllexport) In_Module* __cdecl winampGetInModule2() { return &inModule; }

// Nothing to set up or tear down: all state is static and the player calls
// Init and Quit itself.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
