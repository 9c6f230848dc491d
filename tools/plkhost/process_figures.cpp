// Handle and committed-memory counts of the host process.
#include "tools/plkhost/process_figures.h"

#include <windows.h>
#include <psapi.h>

namespace {

// Handle values are multiples of four, handed out lowest free first; a
// host with a few hundred handles never reaches this far.
constexpr ULONG_PTR HIGHEST_PROBED_HANDLE = 0x10000;

// Some platforms (Wine among them) answer GetProcessHandleCount with 0,
// which no running process can hold: then every handle value is asked.
long long probedHandleCount() {
    long long count = 0;
    for (ULONG_PTR value = 4; value <= HIGHEST_PROBED_HANDLE; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            count += 1;
        }
    }
    return count;
}

// Committed pages that belong to this process alone: heaps, stacks,
// VirtualAlloc. Walked rather than asked for, because some platforms
// (Wine among them) report PrivateUsage as 0.
long long committedPrivateBytes() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const char* address = static_cast<const char*>(system.lpMinimumApplicationAddress);
    const char* end = static_cast<const char*>(system.lpMaximumApplicationAddress);
    long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    while (address < end && VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += static_cast<long long>(region.RegionSize);
        }
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) {
            break;
        }
        address = next;
    }
    return total;
}

}  // namespace

ProcessFigures processFigures() {
    ProcessFigures figures;
    HANDLE self = GetCurrentProcess();
    DWORD handles = 0;
    if (GetProcessHandleCount(self, &handles) && handles > 0) {
        figures.handles = handles;
    } else {
        figures.handles = probedHandleCount();
        figures.handlesCounted = true;
    }
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(self, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
        figures.privateUsage = static_cast<long long>(memory.PrivateUsage);
    }
    figures.privateBytes = committedPrivateBytes();
    return figures;
}
