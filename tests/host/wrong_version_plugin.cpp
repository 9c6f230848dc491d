// A DLL that exports the descriptor function but describes itself with
// another version of the interface, which a player must refuse.
#include "host/host_interface.h"

namespace {

char description[] = "plug-in of another interface version";
In_Module descriptor = {};

}  // namespace

extern "C" __declspec(dllexport) In_Module* __cdecl winampGetInModule2() {
    descriptor.version = 0x0FF;
    descriptor.description = description;
    return &descriptor;
}
