// plkhost PLUGIN config [--set LIST] [--ok|--cancel|--close] [--infobox]
// [--while-playing SONG]: a scripted visit to the configuration dialog.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/plkhost/commands.h"
#include "tools/plkhost/config_driver.h"
#include "tools/plkhost/host_options.h"
#include "tools/plkhost/host_run.h"
#include "tools/plkhost/host_state.h"
#include "tools/plkhost/main_window.h"
#include "tools/plkhost/playback_steps.h"

namespace {

// Plays through one visit to the dialog and reports the control states at three points: as opened,
// after the settings are clicked in, and as read back from the plug-in after closing. A song, when
// given, starts before the dialog opens and stops before the host finishes. The settings file is
// read after finishHost, so the report shows what is on disk at the end. A bad setting or a dialog
// that is not found changes the exit status but does not skip this cleanup.
void reportStates(const std::string& prefix, const std::vector<std::pair<int, int>>& states) {
    for (const auto& state : states) {
        report(prefix + std::to_string(state.first), state.second);
    }
}

void reportSettingsFile() {
    if (host.options.iniDirectory.empty()) {
        report("ini_file", "none");
        return;
    }
    const std::string path = host.options.iniDirectory + "\\Plugins\\plugin.ini";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        report("ini_file", "absent");
        return;
    }
    report("ini_file", "present");
    std::string line;
    while (std::getline(file, line)) {
        // Binary mode keeps the carriage return of a CRLF line end, and getline removes only the
        // line feed.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        report("ini_line", line);
    }
}

}  // namespace

int runConfig(const char* plugin, int argc, char** argv) {
    static const OptionSpec OWN[] = {{"--set", true},     {"--while-playing", true}, {"--ok", false},
                                     {"--cancel", false}, {"--close", false},        {"--infobox", false},
                                     {nullptr, false}};
    static const CommandSpec CONFIG = {&PLKHOST_TOOL, "config", nullptr, OWN, 0};
    CommandLine line;
    if (!readHostCommandLine(CONFIG, argc, argv, &line)) {
        return EXIT_USAGE;
    }
    std::string settings;
    std::string how = "ok";
    std::string song;
    bool infoBox = false;
    for (const auto& option : line.options) {
        if (option.name == "--set") {
            settings += (settings.empty() ? "" : ",") + std::string(option.value);
        } else if (option.name == "--while-playing") {
            song = option.value;
        } else if (option.name == "--infobox") {
            infoBox = true;
        } else {
            how = option.name.substr(2);
        }
    }
    const int started = startHost(plugin);
    if (started != 0) {
        return started;
    }
    if (!song.empty()) {
        playSong(song);
    }
    HWND dialog = openConfigDialog(infoBox);
    report("dialog_found", dialog != nullptr ? 1 : 0);
    int status = 0;
    if (dialog != nullptr) {
        reportStates("before_", controlStates(dialog));
        std::string error;
        if (!applySettings(dialog, settings, &error)) {
            std::fprintf(stderr, "plkhost config: %s\n", error.c_str());
            status = EXIT_USAGE;
        }
        reportStates("set_", controlStates(dialog));
        closeConfigDialog(dialog, how == "ok" ? DialogClose::OK
                                  : how == "cancel" ? DialogClose::CANCEL
                                                    : DialogClose::CLOSE_BOX);
        report("dialog_closed", IsWindow(dialog) ? 0 : 1);
        reportStates("after_", pluginSettings());
    } else {
        status = EXIT_HOST_FAILED;
    }
    if (!song.empty()) {
        stopSong();
    }
    finishHost();
    reportSettingsFile();
    reportMessageBoxes();
    return status;
}
