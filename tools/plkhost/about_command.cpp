// plkhost PLUGIN about: shows the About box and reports what it said.
#include <cstdio>
#include <string>

#include "tools/plkhost/commands.h"
#include "tools/plkhost/host_options.h"
#include "tools/plkhost/host_run.h"
#include "tools/plkhost/host_state.h"

int runAbout(const char* plugin, int argc, char** argv) {
    static const CommandSpec ABOUT = {&PLKHOST_TOOL, "about", nullptr, nullptr, 0};
    CommandLine line;
    if (!readHostCommandLine(ABOUT, argc, argv, &line)) {
        return EXIT_USAGE;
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
