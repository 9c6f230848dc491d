#pragma once
// GStreamer for in-process tests: this project's plug-in registered
// statically, and of the machine's plug-ins only those a test names, loaded
// from their files. The registry scans nothing else, so a test process
// holds the same types whatever else the machine has installed (a desktop
// with every plug-in set makes GLib's tables grow past their first block,
// which GLib then keeps for good, and LeakSanitizer would report it).
//
// Call once, from the main thread, before any other GStreamer call (a
// testing::Environment's SetUp). A plug-in that cannot be loaded fails the
// calling test with its file name and the reason.
#include <initializer_list>

// Initialises GStreamer with the plk plug-in and the system plug-ins named
// (e.g. "coreelements", "app"), taken from GStreamer's plug-in folder.
void initGstreamerForTests(std::initializer_list<const char*> systemPlugins);
