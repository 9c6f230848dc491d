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

// Asks for one path's information and reports it. The whole buffer starts as 0x7F, so a changed
// byte past HOST_TITLE_BUFFER_SIZE shows a write beyond the size the player offers.
void reportFileInfo(const char* path, bool withTitle) {
    std::vector<char> buffer(HOST_TITLE_BUFFER_SIZE + CANARY, '\x7F');
    // Set beforehand so that a plug-in that leaves the length alone shows up as 12345 in the
    // report.
    int length = 12345;
    host.plugin->GetFileInfo(path, withTitle ? buffer.data() : nullptr, &length);
    if (withTitle) {
        report("title", std::string(buffer.data(), strnlen(buffer.data(), HOST_TITLE_BUFFER_SIZE)));
        // Counted over the canary as well, so a title that ran past the player's buffer shows its
        // larger size here, while the text above is cut at that buffer. Both counts stay bounded
        // if no terminator was written.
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
    static const OptionSpec OWN[] = {
        {"--play", true}, {"--no-title-buffer", false}, {"--null-path", false}, {nullptr, false}};
    static const CommandSpec TITLE = {&PLKHOST_TOOL, "title", nullptr, OWN, ANY_OPERANDS};
    CommandLine line;
    if (!readHostCommandLine(TITLE, argc, argv, &line)) {
        return EXIT_USAGE;
    }
    std::vector<std::string> played;
    bool withTitle = true;
    bool nullPath = false;
    for (const auto& option : line.options) {
        if (option.name == "--play") {
            played.push_back(option.value);
        } else if (option.name == "--no-title-buffer") {
            withTitle = false;
        } else {
            nullPath = true;
        }
    }
    const std::vector<const char*>& paths = line.operands;
    // An empty string is a valid operand, so only a missing list is refused, and --null-path alone
    // is enough.
    if (paths.empty() && !nullPath) {
        return usageError(TITLE, "expected a PATH (\"\" for the last played file) or --null-path");
    }
    const int started = startHost(plugin);
    if (started != 0) {
        return started;
    }
    for (const std::string& song : played) {
        // Songs are played and stopped before any query, so that an empty path has a last played
        // file to refer to. A failed play is not stopped.
        if (playSong(song) == 0) {
            stopSong();
        }
    }
    for (const char* path : paths) {
        reportFileInfo(path, withTitle);
    }
    if (nullPath) {
        reportFileInfo(nullptr, withTitle);
    }
    finishHost();
    reportMessageBoxes();
    return 0;
}
