// The plug-in as the player sees it: the descriptor and its export, Init and
// Quit, and the calls it answers without state of its own or hands on to the
// output unchanged. The other callbacks live with their subsystem: playback
// control, dialogs, titles.
#include "host/plugin.h"

#include "engine/sample_bank.h"
#include "host/dialogs.h"
#include "host/playback.h"
#include "host/settings.h"
#include "host/titles.h"

namespace {

// The record holds writable pointers; these arrays give it storage of its
// own rather than pointing into string literals.
char descriptionText[] = PLUGIN_DESCRIPTION;
// Extension and description, the list closed by an empty string.
char fileExtensions[] = "plk\0Plonkbox 2 Song\0";

// Start-up: the drums come from the DLL's own resources, the play-once
// choice from the player's settings file.
void __cdecl init() {
    loadDrumSamples(inModule.hDllInstance);
    readPlayOnceSetting();
}

// Nothing to tear down: all state is static.
void __cdecl quit() {}

void __cdecl getFileInfo(const char* file, char* title, int* length) {
    describeFile(file, title, HOST_TITLE_BUFFER_SIZE, length);
}

// Files are claimed by their extension alone.
int __cdecl isOurFile(const char*) { return 0; }

int __cdecl getLength() { return UNKNOWN_LENGTH; }

int __cdecl getOutputTime() { return inModule.outMod->GetOutputTime(); }

// A song has no position to seek to.
void __cdecl setOutputTime(int) {}

void __cdecl setVolume(int volume) { inModule.outMod->SetVolume(volume); }

void __cdecl setPan(int pan) { inModule.outMod->SetPan(pan); }

void __cdecl setEqualizer(int, char[10], int) {}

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
    init,
    quit,
    getFileInfo,
    pluginInfoBox,
    isOurFile,
    pluginPlay,
    pluginPause,
    pluginUnPause,
    pluginIsPaused,
    pluginStop,
    getLength,
    getOutputTime,
    setOutputTime,
    setVolume,
    setPan,
    // The visualisation, DSP and SetInfo services come from the player.
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    setEqualizer,
    nullptr,  // SetInfo
    nullptr,  // outMod
};

extern "C" __declspec(dllexport) In_Module* __cdecl winampGetInModule2() { return &inModule; }

// Nothing to set up or tear down: all state is static and the player calls
// Init and Quit itself.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
