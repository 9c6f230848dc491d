// The calls that the plug-in answers without state of its own, or hands on
// to the output unchanged.
#include "host/descriptor.h"
#include "host/plugin_callbacks.h"

namespace {

constexpr int NO_LENGTH = -1000;

}  // namespace

// Files are claimed by their extension alone.
int __cdecl pluginIsOurFile(const char*) { return 0; }

int __cdecl pluginGetLength() { return NO_LENGTH; }

int __cdecl pluginGetOutputTime() { return inModule.outMod->GetOutputTime(); }

// A song has no position to seek to.
void __cdecl pluginSetOutputTime(int) {}

void __cdecl pluginSetVolume(int volume) { inModule.outMod->SetVolume(volume); }

void __cdecl pluginSetPan(int pan) { inModule.outMod->SetPan(pan); }

void __cdecl pluginEQSet(int, char[10], int) {}

void __cdecl pluginQuit() {}
