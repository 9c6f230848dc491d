// libgstplk.so: the entry point GStreamer's plug-in loader looks for.
#include <gst/gst.h>

#include "gstreamer/plk_plugin.h"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, plk, "Plonkbox 2 tracker songs (.plk)", plkPluginInit,
                  PLK_VERSION, "MIT/X11", "in_plk", "in_plk")
