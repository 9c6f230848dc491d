// Play, Stop, the wait for end-of-file and a scripted dialog visit, each
// reported.
#include "tools/plkhost/playback_steps.h"

#include "tools/plkhost/config_driver.h"
#include "tools/plkhost/host_run.h"
#include "tools/plkhost/host_state.h"
#include "tools/plkhost/main_window.h"
#include "tools/plkhost/output_device.h"

namespace {

// Adding 0.5 before the cast rounds to the nearest whole millisecond: 12.6 becomes 13.1 and prints
// as 12 + 1, that is 13.
std::string milliseconds(double ms) { return std::to_string(static_cast<long long>(ms + 0.5)); }

}  // namespace

int playSong(const std::string& song) {
    int result = 0;
    const double ms = timedCall([&] { result = host.plugin->Play(song.c_str()); });
    report("play_result", result);
    report("play_ms", milliseconds(ms));
    return result;
}

bool waitForEndOfFile(double timeoutMs) {
    // The count is taken on entry, so only a message answered during this call ends the wait. One
    // already handled by an earlier wait does not satisfy it, and the call then runs to its
    // timeout.
    const int before = host.eofMessages;
    return pumpMessagesUntil([before] { return host.eofMessages > before; }, timeoutMs);
}

void stopSong() {
    const double ms = timedCall([] { host.plugin->Stop(); });
    report("stop_ms", milliseconds(ms));
}

void reportDecodeThread() {
    HANDLE thread = writerThread();
    if (thread == nullptr) {
        report("thread_seen", 0);
        return;
    }
    report("thread_seen", 1);
    DWORD code = 0;
    // A zero timeout polls the thread without blocking. The exit code is asked for only once it
    // has ended, since a running thread would give STILL_ACTIVE (259) instead of a result.
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    report("thread_ended", ended ? 1 : 0);
    if (ended && GetExitCodeThread(thread, &code)) {
        report("thread_exit_code", static_cast<long long>(code));
    }
}

bool configure(const std::string& settings, const std::string& how, std::string* error) {
    // `how` is checked before the dialog opens, so a bad word returns with no window left behind.
    DialogClose close = DialogClose::OK;
    if (how == "cancel") {
        close = DialogClose::CANCEL;
    } else if (how == "close") {
        close = DialogClose::CLOSE_BOX;
    } else if (how != "ok") {
        *error = "bad way to close the dialog '" + how + "' (ok, cancel, close)";
        return false;
    }
    HWND dialog = openConfigDialog(false);
    if (dialog == nullptr) {
        *error = "the configuration dialog did not open";
        return false;
    }
    if (!applySettings(dialog, settings, error)) {
        // When the settings are refused the dialog is cancelled whatever `how` asked for, so that
        // it neither stays open nor is confirmed half filled in.
        closeConfigDialog(dialog, DialogClose::CANCEL);
        return false;
    }
    closeConfigDialog(dialog, close);
    report("dialog_closed", IsWindow(dialog) ? 0 : 1);
    return true;
}
