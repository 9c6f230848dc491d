// plkhost PLUGIN session SCRIPT: a scripted run of player calls, one per
// line, for stress and state tests.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/plkhost/commands.h"
#include "tools/plkhost/host_options.h"
#include "tools/plkhost/host_run.h"
#include "tools/plkhost/host_state.h"
#include "tools/plkhost/main_window.h"
#include "tools/plkhost/message_box_watcher.h"
#include "tools/plkhost/output_device.h"
#include "tools/plkhost/playback_steps.h"
#include "tools/plkhost/process_figures.h"

namespace {

// The output figures come from one copy, so the bytes and blocks belong to the same moment even if
// the plug-in is still writing. The end-of-file count and the pause state are read separately,
// after that copy.
void reportStats() {
    const OutputStats out = outputStats();
    report("stats", "bytes_written:" + std::to_string(out.bytesWritten) + ",blocks:" + std::to_string(out.writes) +
                        ",eof_messages:" + std::to_string(host.eofMessages) +
                        ",is_paused:" + std::to_string(host.plugin->IsPaused()));
}

bool waitMs(const std::string& argument, std::string* error) {
    double ms = 0.0;
    if (!parseNumber(argument.c_str(), &ms) || ms < 0.0) {
        *error = "bad wait '" + argument + "'";
        return false;
    }
    // The condition is never true, so only the elapsed time ends the wait. Pumping instead of
    // sleeping keeps window messages moving while the song plays.
    pumpMessagesUntil([] { return false; }, ms);
    return true;
}

void reportProcess() {
    const ProcessFigures figures = processFigures();
    report("process_handles", figures.handles);
    // The method is reported beside the figure because a probed count and a system count may
    // differ; compare handle figures only between lines that name the same one.
    report("process_handles_by", figures.handlesCounted ? "probing" : "count");
    report("process_private_bytes", figures.privateBytes);
    report("process_private_usage", figures.privateUsage);
}

// "RATE BUFFER_MS", as the options --rate and --buffer-ms take them.
bool changeOutput(const std::string& argument, std::string* error) {
    std::istringstream words(argument);
    std::string rateText;
    std::string bufferText;
    std::string extra;
    double rate = 0.0;
    double bufferMs = 0.0;
    // Order matters here: both words are extracted before either is parsed, and a third word makes
    // the line bad. "1.5 250" gives rate 1.5 and a 250 ms buffer, while "1.5" and "1.5 250 x" are
    // refused before any number is read.
    if (!(words >> rateText >> bufferText) || (words >> extra) || !parseNumber(rateText.c_str(), &rate) ||
        rate < 0.0 || rate > 1e9 || !parseNumber(bufferText.c_str(), &bufferMs) || bufferMs < 1.0 ||
        bufferMs > 60000.0) {
        *error = "bad output '" + argument + "' (expected RATE BUFFER_MS)";
        return false;
    }
    // The range check above keeps the cast within int. A fraction is dropped, so 250.9 becomes
    // 250.
    changeOutputDevice(static_cast<int>(bufferMs), rate);
    return true;
}

// Runs one script line. False, with a message in *error, ends the session, so it is kept for lines
// that cannot be carried out as written. Commands that take no argument ignore whatever follows
// them.
bool runLine(const std::string& command, const std::string& argument, std::string* error) {
    if (command == "play") {
        // A song that fails to play does not end the script; playSong reports the result itself,
        // and the next line still runs.
        playSong(argument);
    } else if (command == "wait") {
        return waitMs(argument, error);
    } else if (command == "wait-eof") {
        double ms = 0.0;
        if (!parseNumber(argument.c_str(), &ms) || ms < 0.0) {
            *error = "bad wait '" + argument + "'";
            return false;
        }
        // Running out of time is an ordinary result here, reported as "timeout", and the script
        // goes on.
        report("wait_eof", waitForEndOfFile(ms) ? "eof" : "timeout");
    } else if (command == "stop") {
        stopSong();
    } else if (command == "pause") {
        host.plugin->Pause();
    } else if (command == "unpause") {
        host.plugin->UnPause();
    } else if (command == "is-paused") {
        report("is_paused", host.plugin->IsPaused());
    } else if (command == "config-ok" || command == "config-cancel") {
        return configure(argument, command == "config-ok" ? "ok" : "cancel", error);
    } else if (command == "stats") {
        reportStats();
    } else if (command == "thread") {
        reportDecodeThread();
    } else if (command == "heap") {
        report("heap_busy_bytes", heapBusyBytes());
    } else if (command == "process") {
        reportProcess();
    } else if (command == "output") {
        return changeOutput(argument, error);
    } else {
        *error = "unknown session command '" + command + "'";
        return false;
    }
    return true;
}

}  // namespace

// The command line and the script file are checked before startHost, so a usage error never starts
// the host. Once it has started, the loop is left only by its end or by a break, so Stop and
// finishHost run for a bad script too.
int runSession(const char* plugin, int argc, char** argv) {
    static const OptionSpec OWN[] = {{"--wav", true}, {nullptr, false}};
    static const CommandSpec SESSION = {&PLKHOST_TOOL, "session", nullptr, OWN, 1};
    CommandLine commandLine;
    if (!readHostCommandLine(SESSION, argc, argv, &commandLine)) {
        return EXIT_USAGE;
    }
    const std::string scriptPath = commandLine.operands.empty() ? "" : commandLine.operands.front();
    // If several values were given, the last one counts. An empty path means that no WAV file is
    // written.
    const std::string wavPath = commandLine.options.empty() ? "" : commandLine.options.back().value;
    if (scriptPath.empty()) {
        return usageError(SESSION, "expected a SCRIPT file");
    }
    std::ifstream script(scriptPath);
    if (!script) {
        return usageError(SESSION, "cannot read the script '" + scriptPath + "'");
    }
    const int started = startHost(plugin);
    if (started != 0) {
        return started;
    }
    int status = 0;
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        // Blank and comment lines are counted too, so the number in an error message matches the
        // line in the script file.
        number += 1;
        // A carriage return left from a CRLF file would otherwise end up in the argument, for
        // instance at the end of a song path.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string command;
        // The extraction fails on a blank line, so command[0] is looked at only when there is a
        // word.
        if (!(words >> command) || command[0] == '#') {
            continue;
        }
        std::string rest;
        // The rest of the line is taken whole, not word by word, so paths may contain spaces:
        // "play  my song.plk" passes "my song.plk". Only leading blanks are removed; trailing ones
        // stay in the argument.
        std::getline(words, rest);
        const size_t first = rest.find_first_not_of(" \t");
        rest = first == std::string::npos ? "" : rest.substr(first);
        std::string error;
        if (!runLine(command, rest, &error)) {
            std::fprintf(stderr, "plkhost session: line %d: %s\n", number, error.c_str());
            status = EXIT_USAGE;
            // Leaving the loop instead of returning lets the shutdown and the reports below still
            // run.
            break;
        }
    }
    // A script that ends while playing still leaves the plug-in stopped.
    host.plugin->Stop();
    // Messages already queued are handled first, so that they are included in the count reported
    // next.
    pumpPendingMessages();
    report("eof_messages", host.eofMessages);
    // A negative time is reported as -1. Other values are rounded to the nearest millisecond: 12.6
    // + 0.5 is cut to 13.
    report("slowest_eof_stop_ms",
           host.slowestEofStopMs < 0.0 ? -1 : static_cast<long long>(host.slowestEofStopMs + 0.5));
    finishHost();
    report("message_boxes_total", seenMessageBoxCount());
    reportPlaybackStats();
    reportMessageBoxes();
    if (!wavPath.empty() && !writeCapturedWav(wavPath.c_str())) {
        std::fprintf(stderr, "plkhost session: cannot write %s\n", wavPath.c_str());
        return EXIT_HOST_FAILED;
    }
    return status;
}
