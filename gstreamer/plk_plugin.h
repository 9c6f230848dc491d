#pragma once
// What libgstplk registers: the plkdec element and the audio/x-plk type
// finder. The plug-in file calls it from GStreamer's loader; tests may call
// it through gst_plugin_register_static to have the same plug-in in-process.
#include <gst/gst.h>

gboolean plkPluginInit(GstPlugin* plugin);

constexpr const char PLK_PLUGIN_NAME[] = "plk";
constexpr const char PLK_PLUGIN_DESCRIPTION[] = "Plonkbox 2 tracker songs (.plk)";
constexpr const char PLK_PLUGIN_LICENSE[] = "MIT/X11";
constexpr const char PLK_PLUGIN_PACKAGE[] = "in_plk";
constexpr const char PLK_PLUGIN_ORIGIN[] = "in_plk";
