// plkhost PLUGIN title [--play FILE] [--no-title-buffer] [--null-path]
// [PATH ...]: the playlist title and length the plug-in gives.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/plkhost/commands.h"
#include "tools/plkhost/host_options.h"
#include "tools/plkhost/host_run.h"
#include "tools/plkhost/host_state.h"
#include "tools/plkhost/playback_steps.h"

namespace {

// A canary after the player's buffer shows a title that ran past it.
constexpr size_t CANARY = 64;

void reportFileInfo(const char* path, bool withTitle) {
    std::vector<char> buffer(HOST_TITLE_BUFFER_SIZE + CANARY, '\x7F');
    int length = 12345;
    host.plugin->GetFileInfo(path, withTitle ? buffer.data() : nullptr, &length);
    if (withTitle) {
        report("title", std::string(buffer.data(), strnlen(buffer.data(), HOST_TITLE_BUFFER_SIZE)));
        report("title_bytes", static_cast<long long>(strnlen(buffer.data(), buffer.size())));
        bool canaryIntact = true;
        for (size_t i = HOST_TITLE_BUFFER_SIZE; i < buffer.size(); ++i) {
            canaryIntact = canaryIntact && buffer[i] == '\x7F';
        }
        report("title_overrun", canaryIntact ? 0 : 1);
    }
    report("length", length);
}

}  // namespace

int runTitle(const char* plugin, int argc, char** argv) {
    std::vector<std::string> played;
    std::vector<std::string> paths;
    bool withTitle = true;
    bool nullPath = false;
    for (int i = 0; i < argc; ++i) {
        std::string error;
        const std::string argument = argv[i];
        if (takeHostOption(argc, argv, &i, &error)) {
            continue;
        }
        if (!error.empty()) {
            std::fprintf(stderr, "plkhost title: %s\n", error.c_str());
            return EXIT_USAGE;
        }
        std::string value;
        if (argument == "--play") {
            if (!optionValue(argc, argv, &i, &value, &error)) {
                std::fprintf(stderr, "plkhost title: %s\n", error.c_str());
                return EXIT_USAGE;
            }
            played.push_back(value);
        } else if (argument == "--no-title-buffer") {
            withTitle = false;
        } else if (argument == "--null-path") {
            nullPath = true;
        } else if (argument.rfind("--", 0) == 0) {
            std::fprintf(stderr, "plkhost title: unknown option %s\n", argv[i]);
            return EXIT_USAGE;
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.empty() && !nullPath) {
        std::fprintf(stderr, "plkhost title: expected a PATH (\"\" for the last played file) or --null-path\n");
        return EXIT_USAGE;
    }
    const int started = startHost(plugin);
    if (started != 0) {
        return started;
    }
    for (const std::string& song : played) {
        if (playSong(song) == 0) {
            stopSong();
        }
    }
    for (const std::string& path : paths) {
        reportFileInfo(path.c_str(), withTitle);
    }
    if (nullPath) {
        reportFileInfo(nullptr, withTitle);
    }
    finishHost();
    reportMessageBoxes();
    return 0;
}
