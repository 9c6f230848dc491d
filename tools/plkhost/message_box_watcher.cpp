#include "tools/plkhost/message_box_watcher.h"

#include <windows.h>

#include <set>

#include "tools/plkhost/host_state.h"
#include "tools/plkhost/main_window.h"

namespace {

constexpr DWORD LOOK_INTERVAL_MS = 20;
const char DIALOG_CLASS[] = "#32770";
const char CONFIG_CAPTION[] = "PLK Config";

CRITICAL_SECTION lock;
HANDLE watcher = nullptr;
HANDLE stopEvent = nullptr;
std::vector<SeenMessageBox> seen;
std::set<HWND> handled;

// Only functions that send no message to the window: its thread may be
// busy, even waiting for this one.
std::string windowText(HWND window) {
    wchar_t text[1024];
    const int length = InternalGetWindowText(window, text, 1024);
    char narrow[4096];
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, narrow, sizeof narrow - 1, nullptr, nullptr);
    return std::string(narrow, bytes > 0 ? static_cast<size_t>(bytes) : 0);
}

bool hasClass(HWND window, const char* name) {
    char className[64];
    return GetClassNameA(window, className, sizeof className) > 0 && lstrcmpiA(className, name) == 0;
}

BOOL CALLBACK collectStaticText(HWND child, LPARAM into) {
    if (hasClass(child, "Static")) {
        const std::string text = windowText(child);
        std::string* all = reinterpret_cast<std::string*>(into);
        if (!text.empty()) {
            if (!all->empty()) {
                *all += " | ";
            }
            *all += text;
        }
    }
    return TRUE;
}

std::string ownerName(HWND box) {
    HWND owner = GetWindow(box, GW_OWNER);
    if (owner == nullptr) {
        return "none";
    }
    return owner == host.mainWindow ? "main" : "other";
}

void recordAndDismiss(HWND box) {
    SeenMessageBox entry;
    entry.caption = windowText(box);
    EnumChildWindows(box, collectStaticText, reinterpret_cast<LPARAM>(&entry.text));
    entry.owner = ownerName(box);
    {
        EnterCriticalSection(&lock);
        seen.push_back(entry);
        handled.insert(box);
        LeaveCriticalSection(&lock);
    }
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

BOOL CALLBACK lookAtWindow(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || !hasClass(window, DIALOG_CLASS)) {
        return TRUE;
    }
    if (windowText(window) == CONFIG_CAPTION) {
        return TRUE;
    }
    EnterCriticalSection(&lock);
    const bool known = handled.count(window) != 0;
    LeaveCriticalSection(&lock);
    if (!known) {
        recordAndDismiss(window);
    }
    return TRUE;
}

DWORD WINAPI watch(LPVOID) {
    while (WaitForSingleObject(stopEvent, LOOK_INTERVAL_MS) == WAIT_TIMEOUT) {
        EnumWindows(lookAtWindow, 0);
    }
    return 0;
}

}  // namespace

void startMessageBoxWatcher() {
    InitializeCriticalSection(&lock);
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    watcher = CreateThread(nullptr, 0, watch, nullptr, 0, nullptr);
}

void stopMessageBoxWatcher() {
    if (watcher == nullptr) {
        return;
    }
    SetEvent(stopEvent);
    pumpMessagesUntil([] { return WaitForSingleObject(watcher, 0) == WAIT_OBJECT_0; }, 10000.0);
    CloseHandle(watcher);
    watcher = nullptr;
}

std::vector<SeenMessageBox> seenMessageBoxes() {
    EnterCriticalSection(&lock);
    std::vector<SeenMessageBox> copy = seen;
    LeaveCriticalSection(&lock);
    return copy;
}
