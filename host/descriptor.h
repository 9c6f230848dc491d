#pragma once
// The plug-in's one descriptor, shared with the player.
#include "host/host_interface.h"

// The plug-in's name as the player lists it.
#define PLUGIN_DESCRIPTION "Plonkbox 2 Plugin v1.2 (x86)"

extern In_Module inModule;
