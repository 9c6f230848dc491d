// Pausing acts through the output alone; the flag only answers IsPaused.
#include <atomic>
#include <cstdint>

#include "host/descriptor.h"
#include "host/pause_state.h"
#include "host/plugin_callbacks.h"

std::atomic<int32_t> pausedFlag{0};

void __cdecl pluginPause() {
    pausedFlag = 1;
    inModule.outMod->Pause(1);
}

void __cdecl pluginUnPause() {
    pausedFlag = 0;
    inModule.outMod->Pause(0);
}

int __cdecl pluginIsPaused() { return pausedFlag; }
