// Starting and finishing the host around a command, and its key=value
// report.
#include "tools/plkhost/host_run.h"

#include <cstdio>
#include <vector>

#include "tools/plkhost/commands.h"
#include "tools/plkhost/host_services.h"
#include "tools/plkhost/host_state.h"
#include "tools/plkhost/main_window.h"
#include "tools/plkhost/message_box_watcher.h"
#include "tools/plkhost/output_device.h"
#include "tools/plkhost/plugin_loader.h"

namespace {

// Brings a plug-in up and down around a command, and prints the record of its run as key=value
// lines. startHost fills host.module, host.plugin and the descriptor before it calls Init, and
// finishHost relies on host.plugin being set. The report functions take copies of what the output
// device, the services and the message-box watcher recorded and send each value through report,
// which keeps it on one line. The heap total is worked out separately, by walking the process's
// heaps.
std::string writeSizes(const OutputStats& stats) {
    std::string text;
    for (const auto& entry : stats.writeSizes) {
        // Each entry is a length and how many writes had it: three writes of 1152 bytes show as
        // "1152:3".
        text += (text.empty() ? "" : ",") + std::to_string(entry.first) + ":" + std::to_string(entry.second);
    }
    return text.empty() ? "none" : text;
}

// Holds the heap's lock for the whole walk, so that no other thread changes the heap between two
// entries; a heap that cannot be locked counts as 0.
long long heapBusy(HANDLE heap) {
    long long busy = 0;
    if (!HeapLock(heap)) {
        return 0;
    }
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
            busy += entry.cbData;
        }
    }
    HeapUnlock(heap);
    return busy;
}

}  // namespace

// One line per value: line breaks inside a value are shown as \n.
void report(const std::string& key, const std::string& value) {
    std::string shown;
    for (char c : value) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\\') {
            // Doubling the backslash keeps escapes apart from real text: a line break shows as \n,
            // a backslash followed by the letter n as \\n.
            shown += "\\\\";
        } else {
            shown += c;
        }
    }
    std::printf("%s=%s\n", key.c_str(), shown.c_str());
    // Flushed line by line, so what is already reported survives if the plug-in later brings the
    // process down.
    std::fflush(stdout);
}

void report(const std::string& key, long long value) { report(key, std::to_string(value)); }

int startHost(const char* pluginPath) {
    std::string error;
    if (!loadPlugin(pluginPath, &host.module, &host.plugin, &error)) {
        std::fprintf(stderr, "plkhost: %s\n", error.c_str());
        return EXIT_PLUGIN_FAILED;
    }
    // The window has to exist before the output device, which copies host.mainWindow into its
    // record.
    if (!createMainWindow()) {
        std::fprintf(stderr, "plkhost: cannot create the main window\n");
        return EXIT_HOST_FAILED;
    }
    host.plugin->hMainWindow = host.options.noMainWindow ? nullptr : host.mainWindow;
    host.plugin->hDllInstance = host.module;
    Out_Module* output = createOutputDevice(host.options.bufferMs, host.options.rate, host.options.failOpen,
                                             host.options.capture);
    fillHostServices(host.plugin, output, host.options.dsp);
    startMessageBoxWatcher();
    // Comes last, since Init may use the window and the services, or show a message box that the
    // watcher has to dismiss.
    host.plugin->Init();
    return 0;
}

void finishHost() {
    // Quit may still show a message box, so the watcher runs on until the call has returned.
    host.plugin->Quit();
    pumpPendingMessages();
    stopMessageBoxWatcher();
}

void reportMessageBoxes() {
    const std::vector<SeenMessageBox> boxes = seenMessageBoxes();
    // Counts the recorded boxes, at most MESSAGE_BOX_RECORDS of them; later ones are dismissed
    // without appearing here.
    report("message_boxes", static_cast<long long>(boxes.size()));
    for (size_t i = 0; i < boxes.size(); ++i) {
        const std::string prefix = "message_box_" + std::to_string(i + 1) + "_";
        report(prefix + "caption", boxes[i].caption);
        report(prefix + "text", boxes[i].text);
        report(prefix + "owner", boxes[i].owner);
    }
}

void reportPlaybackStats() {
    const OutputStats out = outputStats();
    report("open_calls", out.openCalls);
    report("open_arguments", out.openArguments.empty() ? "none" : out.openArguments);
    report("close_calls", out.closeCalls);
    report("bytes_written", out.bytesWritten);
    report("blocks", out.writes);
    report("write_sizes", writeSizes(out));
    report("overflowing_writes", out.overflowingWrites);
    report("writes_while_closed", out.writesWhileClosed);
    report("writer_threads", out.writerThreads);
    report("capture_dropped_bytes", out.droppedBytes);
    report("output_volume", out.volumeCalls > 0 ? std::to_string(out.volume) : "none");
    report("output_pause_calls", out.pauseCalls);
    const ServiceStats services = serviceStats();
    report("set_info", services.setInfoArguments.empty() ? "none" : services.setInfoArguments);
    report("sa_init", services.saInitArguments.empty() ? "none" : services.saInitArguments);
    report("sa_init_calls", services.saInitCalls);
    report("sa_deinit_calls", services.saDeInitCalls);
    report("vsa_set_info", services.vsaSetInfoArguments.empty() ? "none" : services.vsaSetInfoArguments);
    report("sa_pcm_calls", services.saPcmCalls);
    report("vsa_pcm_calls", services.vsaPcmCalls);
    report("pcm_bad_arguments", services.pcmBadArguments);
    report("dsp_active_calls", services.dspActiveCalls);
    report("dsp_calls", services.dspCalls);
    report("dsp_bad_arguments", services.dspBadArguments);
    report("unexpected_service_calls", services.unexpectedCalls);
}

long long heapBusyBytes() {
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    const DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    long long busy = 0;
    // When the array is too small, the count returned is the number needed, so the loop is bounded
    // by the array's size as well.
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        busy += heapBusy(heaps[i]);
    }
    return busy;
}
