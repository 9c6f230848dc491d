#pragma once
// The plug-in's one descriptor: what the player takes from the DLL's only
// export, and where the plug-in finds what the player gave it (its main
// window, the DLL's module handle, the output and the visualisation and DSP
// services). The player fills in its fields before it calls Init; after
// that the plug-in only reads them, from any thread.
#include "host/host_interface.h"

// The plug-in's name as the player lists it; PLK_VERSION comes from the
// project's version in the build.
#ifndef PLK_VERSION
#error "PLK_VERSION, the project's version, is given by the build (host/CMakeLists.txt)"
#endif
#define PLUGIN_DESCRIPTION "Plonkbox 2 Plugin v" PLK_VERSION " (x86)"

extern In_Module inModule;
