// libgstplk.so: the entry point GStreamer's plug-in loader looks for.
#include <gst/gst.h>

#include "gstreamer/plk_plugin.h"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, plk, PLK_PLUGIN_DESCRIPTION, plkPluginInit, PLK_VERSION,
                  PLK_PLUGIN_LICENSE, PLK_PLUGIN_PACKAGE, PLK_PLUGIN_ORIGIN)
