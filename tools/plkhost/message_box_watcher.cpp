// A watcher thread that finds the plug-in's message boxes, notes what they
// say and presses OK.
#include "tools/plkhost/message_box_watcher.h"

#include <windows.h>


#include "tools/plkhost/host_state.h"
#include "tools/plkhost/main_window.h"

namespace {

constexpr DWORD LOOK_INTERVAL_MS = 20;
constexpr int DISMISS_TRIES = 1000;
const char DIALOG_CLASS[] = "#32770";
const char CONFIG_CAPTION[] = "PLK Config";

// Fixed records, so that what the watcher keeps does not show up in the
// heap measurements of the plug-in's allocations.
struct Record {
    char caption[128];
    char text[1024];
    const char* owner;
    HWND window;
};

CRITICAL_SECTION lock;
HANDLE watcher = nullptr;
HANDLE stopEvent = nullptr;
Record records[MESSAGE_BOX_RECORDS];
int recordCount = 0;
int seenCount = 0;  // also the boxes beyond the records

void copyText(char* to, size_t size, const char* from) {
    lstrcpynA(to, from, static_cast<int>(size));
}

// Only functions that send no message to the window: its thread may be
// busy, even waiting for this one.
void windowText(HWND window, char* narrow, int size) {
    wchar_t text[1024];
    const int length = InternalGetWindowText(window, text, 1024);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, narrow, size - 1, nullptr, nullptr);
    narrow[bytes > 0 ? bytes : 0] = '\0';
}

bool hasClass(HWND window, const char* name) {
    char className[64];
    return GetClassNameA(window, className, sizeof className) > 0 && lstrcmpiA(className, name) == 0;
}

BOOL CALLBACK collectStaticText(HWND child, LPARAM into) {
    if (hasClass(child, "Static")) {
        char text[1024];
        windowText(child, text, sizeof text);
        Record* record = reinterpret_cast<Record*>(into);
        const size_t used = static_cast<size_t>(lstrlenA(record->text));
        if (text[0] != '\0' && used + 4 < sizeof record->text) {
            if (used > 0) {
                lstrcatA(record->text, " | ");
            }
            const size_t now = static_cast<size_t>(lstrlenA(record->text));
            copyText(record->text + now, sizeof record->text - now, text);
        }
    }
    return TRUE;
}

const char* ownerName(HWND box) {
    HWND owner = GetWindow(box, GW_OWNER);
    if (owner == nullptr) {
        return "none";
    }
    return owner == host.mainWindow ? "main" : "other";
}

void recordAndDismiss(HWND box) {
    Record record = {};
    windowText(box, record.caption, sizeof record.caption);
    EnumChildWindows(box, collectStaticText, reinterpret_cast<LPARAM>(&record));
    record.owner = ownerName(box);
    record.window = box;
    EnterCriticalSection(&lock);
    seenCount += 1;
    if (recordCount < MESSAGE_BOX_RECORDS) {
        records[recordCount] = record;
        recordCount += 1;
    }
    LeaveCriticalSection(&lock);
    // Wait for the box to go before looking again, so that it is recorded
    // once; the plug-in shows one box at a time on a thread.
    for (int tries = 0; IsWindow(box) && tries < DISMISS_TRIES; ++tries) {
        if (tries % 50 == 0) {
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        }
        Sleep(LOOK_INTERVAL_MS / 2);
    }
}

BOOL CALLBACK lookAtWindow(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || !hasClass(window, DIALOG_CLASS)) {
        return TRUE;
    }
    char caption[128];
    windowText(window, caption, sizeof caption);
    if (lstrcmpA(caption, CONFIG_CAPTION) != 0) {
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
    std::vector<SeenMessageBox> copy;
    EnterCriticalSection(&lock);
    for (int i = 0; i < recordCount; ++i) {
        copy.push_back({records[i].caption, records[i].text, records[i].owner});
    }
    LeaveCriticalSection(&lock);
    return copy;
}

int seenMessageBoxCount() {
    EnterCriticalSection(&lock);
    const int count = seenCount;
    LeaveCriticalSection(&lock);
    return count;
}
