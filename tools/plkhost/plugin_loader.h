#pragma once
// Loading an input plug-in DLL as the player does.
#include <string>

#include "host/host_interface.h"

// Loads the DLL and takes its descriptor. On failure returns false with a
// message for the user in *error.
bool loadPlugin(const char* path, HMODULE* module, In_Module** plugin, std::string* error);
