/*
 * Shows the plug-in's name in a modal box, returning once it is dismissed.
 */
#include "host/descriptor.h"
#include "host/plugin_callbacks.h"

void __cdecl pluginAbout(HWND parent) {
    MessageBoxA(parent, PLUGIN_DESCRIPTION "\n\nby the in_plk authors", "About in_plk", MB_OK);
}
