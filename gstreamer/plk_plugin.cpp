// The plug-in's contents, registered together.
#include "gstreamer/plk_plugin.h"

#include "gstreamer/plk_decoder.h"
#include "gstreamer/plk_typefind.h"

gboolean plkPluginInit(GstPlugin* plugin) {
    return registerPlkDecoder(plugin) && registerPlkTypeFinder(plugin);
}
