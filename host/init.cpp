// Start-up: the drums come from the DLL's own resources, the play-once
// choice from the player's settings file.
#include "engine/sample_bank.h"
#include "host/descriptor.h"
#include "host/plugin_callbacks.h"
#include "host/settings.h"

void __cdecl pluginInit() {
    loadDrumSamples(inModule.hDllInstance);
    readPlayOnceSetting();
}
