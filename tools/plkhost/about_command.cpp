// plkhost PLUGIN about: shows the About box and reports what it said.
#include <cstdio>
#include <string>

#include "tools/plkhost/commands.h"
#include "tools/plkhost/host_options.h"
#include "tools/plkhost/host_run.h"
#include "tools/plkhost/host_state.h"

int runAbout(const char* plugin, int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        std::string error;
        if (!takeHostOption(argc, argv, &i, &error)) {
            std::fprintf(stderr, "plkhost about: %s\n", error.empty() ? "unexpected argument" : error.c_str());
            return EXIT_USAGE;
        }
    }
    const int started = startHost(plugin);
    if (started != 0) {
        return started;
    }
    report("description", host.plugin->description != nullptr ? host.plugin->description : "(none)");
    host.plugin->About(host.mainWindow);
    finishHost();
    reportMessageBoxes();
    return 0;
}
