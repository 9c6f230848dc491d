// plkhost PLUGIN play SONG OUT.wav [options]: Init, Play, wait for the end
// of the song or the time limit, Stop, Quit, and a summary.
#include <cstdio>
#include <string>

#include "resources/resource_ids.h"
#include "tools/plkhost/commands.h"
#include "tools/plkhost/config_driver.h"
#include "tools/plkhost/host_options.h"
#include "tools/plkhost/host_run.h"
#include "tools/plkhost/host_state.h"
#include "tools/plkhost/main_window.h"
#include "tools/plkhost/output_device.h"
#include "tools/plkhost/playback_steps.h"

namespace {

// The choices that only the configuration dialog can make.
bool configureBeforePlay(std::string* error) {
    std::string settings;
    if (!host.options.mute.empty() && !muteListToSettings(host.options.mute, &settings, error)) {
        return false;
    }
    if (host.options.playOnce >= 0) {
        settings += std::string(settings.empty() ? "" : ",") + std::to_string(host.options.playOnce != 0 ? IDC_PLAY_ONCE : IDC_LOOP_FOREVER) + "=1";
    }
    if (settings.empty()) {
        return true;
    }
    return configure(settings, "ok", error);
}

}  // namespace

int runPlay(const char* plugin, int argc, char** argv) {
    static const CommandSpec PLAY = {&PLKHOST_TOOL, "play", nullptr, nullptr, 2};
    CommandLine line;
    if (!readHostCommandLine(PLAY, argc, argv, &line)) {
        return EXIT_USAGE;
    }
    if (line.operands.size() < 2 || *line.operands[0] == '\0' || *line.operands[1] == '\0') {
        return usageError(PLAY, "expected SONG.plk OUT.wav");
    }
    const std::string song = line.operands[0];
    const std::string wavPath = line.operands[1];
    const int started = startHost(plugin);
    if (started != 0) {
        return started;
    }
    std::string error;
    if (!configureBeforePlay(&error)) {
        std::fprintf(stderr, "plkhost play: %s\n", error.c_str());
        finishHost();
        return EXIT_USAGE;
    }
    const long long heapBefore = heapBusyBytes();
    const int result = playSong(song);
    bool endOfFile = false;
    if (result == 0) {
        endOfFile = waitForEndOfFile(host.options.stopAfterSeconds * 1000.0);
    }
    report("stopped_by", endOfFile ? "eof" : (result == 0 ? "time" : "play_failed"));
    if (endOfFile) {
        report("thread_ended_before_stop", host.threadEndedBeforeEofStop ? 1 : 0);
        report("stop_ms", static_cast<long long>(host.eofStopMs + 0.5));
    } else {
        // Whether Stop found the song still draining from the output.
        report("output_held_audio_at_stop", outputHoldsAudio() ? 1 : 0);
        stopSong();
    }
    // Anything posted before Stop returned is in the queue by now.
    pumpPendingMessages();
    report("eof_messages", host.eofMessages);
    reportDecodeThread();
    report("heap_growth", heapBusyBytes() - heapBefore);
    report("is_paused", host.plugin->IsPaused());
    finishHost();
    reportPlaybackStats();
    reportMessageBoxes();
    if (!writeCapturedWav(wavPath.c_str())) {
        std::fprintf(stderr, "plkhost play: cannot write %s\n", wavPath.c_str());
        return EXIT_HOST_FAILED;
    }
    return 0;
}
