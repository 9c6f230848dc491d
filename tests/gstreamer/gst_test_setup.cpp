// The plug-in set of an in-process test: see gst_test_setup.h.
#include "tests/gstreamer/gst_test_setup.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

#include "gstreamer/plk_plugin.h"

void initGstreamerForTests(std::initializer_list<const char*> systemPlugins) {
    // The variables with the version suffix win over the plain ones: both
    // are set, so that a user's own settings of either are overridden. An
    // empty system path scans no folder at all.
    for (const char* name : {"GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH",
                             "GST_PLUGIN_SYSTEM_PATH_1_0"}) {
        g_setenv(name, "", TRUE);
    }
    g_setenv("GST_REGISTRY", PLK_TEST_REGISTRY, TRUE);
    g_setenv("GST_REGISTRY_1_0", PLK_TEST_REGISTRY, TRUE);
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, PLK_PLUGIN_NAME,
                                           PLK_PLUGIN_DESCRIPTION, plkPluginInit, "test", PLK_PLUGIN_LICENSE,
                                           PLK_PLUGIN_PACKAGE, PLK_PLUGIN_PACKAGE, PLK_PLUGIN_ORIGIN));
    for (const char* name : systemPlugins) {
        const std::string file = std::string(PLK_GST_PLUGINS_DIR) + "/libgst" + name + ".so";
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(file.c_str(), &error);
        ASSERT_NE(plugin, nullptr) << file << ": " << (error != nullptr ? error->message : "not loaded");
        gst_object_unref(plugin);
    }
}
