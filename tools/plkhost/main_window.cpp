// The stand-in player window: its answer to the settings-directory query,
// its end-of-file handling, and the message pump.
#include "tools/plkhost/main_window.h"

#include "tools/plkhost/host_state.h"
#include "tools/plkhost/output_device.h"

namespace {

const char WINDOW_CLASS[] = "plkhost main window";
// Players answer a query they do not know with 1.
constexpr LRESULT UNKNOWN_QUERY = 1;
// How long the answer to end-of-file waits for the decode thread to end by
// itself before it stops the plug-in; only bounds a hang.
constexpr DWORD THREAD_END_WAIT_MS = 10000;

LRESULT answerQuery(LPARAM query) {
    if (query == IPC_GETINIDIRECTORY && !host.options.iniDirectory.empty()) {
        return reinterpret_cast<LRESULT>(host.options.iniDirectory.c_str());
    }
    return UNKNOWN_QUERY;
}

// The thread has posted the message on its way out; it should end without
// being told to, then Stop finds nothing left to wait for.
void answerEndOfFile() {
    host.eofMessages += 1;
    HANDLE thread = writerThread();
    host.threadEndedBeforeEofStop = thread != nullptr && WaitForSingleObject(thread, THREAD_END_WAIT_MS) == WAIT_OBJECT_0;
    host.eofStopMs = timedCall([] { host.plugin->Stop(); });
    if (host.eofStopMs > host.slowestEofStopMs) {
        host.slowestEofStopMs = host.eofStopMs;
    }
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER && wParam == 0) {
        return answerQuery(lParam);
    }
    if (message == WM_WA_MPEG_EOF) {
        answerEndOfFile();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void dispatchQueued() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

bool createMainWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = WINDOW_CLASS;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (RegisterClassA(&windowClass) == 0) {
        return false;
    }
    host.mainWindow = CreateWindowExA(0, WINDOW_CLASS, "plkhost", WS_OVERLAPPEDWINDOW, 40, 40, 480, 360, nullptr,
                                      nullptr, windowClass.hInstance, nullptr);
    if (host.mainWindow == nullptr) {
        return false;
    }
    ShowWindow(host.mainWindow, SW_SHOWNOACTIVATE);
    return true;
}

bool pumpMessagesUntil(const std::function<bool()>& finished, double timeoutMs) {
    const double end = nowMs() + timeoutMs;
    for (;;) {
        dispatchQueued();
        if (finished()) {
            return true;
        }
        const double left = end - nowMs();
        if (left <= 0.0) {
            return false;
        }
        // Wake for messages, and now and then to look at `finished`.
        const DWORD wait = left < 20.0 ? static_cast<DWORD>(left) + 1 : 20;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
}

void pumpPendingMessages() { dispatchQueued(); }

double timedCall(const std::function<void()>& call) {
    const double start = nowMs();
    call();
    return nowMs() - start;
}
