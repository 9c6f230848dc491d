// Finding the plug-in's configuration dialog among the host's windows and
// setting its controls by clicks, as a user would.
#include "tools/plkhost/config_driver.h"

#include <set>

#include "resources/resource_ids.h"
#include "tools/plkhost/host_state.h"
#include "tools/plkhost/main_window.h"

// Works the dialog through window messages, pumping the pending ones after opening, clicking and
// closing so that their effects are in place before the next step. The dialog is found by
// comparing this thread's matching windows before and after the plug-in is asked to open one.
// Settings text is split at commas, and each item is checked against the known ids before its
// control is clicked. The plug-in's own values are read by opening a further dialog and cancelling
// it. Channel names can be turned into the same settings text.
const int CONFIG_CONTROL_IDS[6] = {IDC_MUTE_A,     IDC_MUTE_B,    IDC_MUTE_BASS,
                                   IDC_MUTE_DRUMS, IDC_PLAY_ONCE, IDC_LOOP_FOREVER};

namespace {

constexpr int CHANNELS = 4;
// The mute check boxes in channel order, known by their captions.
const int MUTE_IDS[CHANNELS] = {IDC_MUTE_A, IDC_MUTE_B, IDC_MUTE_BASS, IDC_MUTE_DRUMS};
const char* const CHANNEL_NAMES[CHANNELS] = {CAPTION_MUTE_A, CAPTION_MUTE_B, CAPTION_MUTE_BASS, CAPTION_MUTE_DRUMS};

struct DialogSearch {
    std::set<HWND> before;
    HWND found = nullptr;
};

bool isConfigDialog(HWND window) {
    char className[16];
    char caption[64];
    // The class #32770 is the system's own for dialog boxes, message boxes included, so the
    // caption has to match as well.
    return GetClassNameA(window, className, sizeof className) > 0 && lstrcmpA(className, "#32770") == 0 &&
           GetWindowTextA(window, caption, sizeof caption) > 0 && lstrcmpA(caption, CONFIG_DIALOG_CAPTION) == 0;
}

BOOL CALLBACK collectDialogs(HWND window, LPARAM into) {
    if (isConfigDialog(window)) {
        reinterpret_cast<std::set<HWND>*>(into)->insert(window);
    }
    // TRUE keeps the enumeration going, so the set receives all matching windows and not just the
    // first.
    return TRUE;
}

std::set<HWND> configDialogsOfThisThread() {
    std::set<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), collectDialogs, reinterpret_cast<LPARAM>(&dialogs));
    return dialogs;
}

bool isChecked(HWND dialog, int id) { return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void click(HWND dialog, int id) {
    // BM_CLICK makes the button notify its dialog as a mouse click does; setting the check state
    // directly would send no such notification.
    SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0);
    pumpPendingMessages();
}

bool parseSetting(const std::string& item, int* id, bool* checked) {
    const size_t equals = item.find('=');
    // Exactly one character must follow the equals sign: in 400=1 it stands at index 3 of 5
    // characters, while 400= and 400=10 fail.
    if (equals == std::string::npos || equals + 2 != item.size()) {
        return false;
    }
    const std::string idText = item.substr(0, equals);
    const char state = item[equals + 1];
    if (state != '0' && state != '1') {
        return false;
    }
    for (int known : CONFIG_CONTROL_IDS) {
        // Ids are compared as text, so a leading zero or a space makes an id unknown.
        if (idText == std::to_string(known)) {
            *id = known;
            *checked = state == '1';
            return true;
        }
    }
    return false;
}

std::string knownIds() {
    std::string ids;
    for (int id : CONFIG_CONTROL_IDS) {
        ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    }
    return ids;
}

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    // After a trailing comma start equals the size, which substr and find allow. Empty items are
    // skipped, so "a,,b," gives a and b.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const size_t end = comma == std::string::npos ? list.size() : comma;
        if (end > start) {
            items.push_back(list.substr(start, end - start));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

}  // namespace

HWND openConfigDialog(bool throughInfoBox) {
    // Must be taken before the plug-in is called, or a dialog that was already open could be
    // mistaken for the new one.
    const std::set<HWND> before = configDialogsOfThisThread();
    if (throughInfoBox) {
        host.plugin->InfoBox("", host.mainWindow);
    } else {
        host.plugin->Config(host.mainWindow);
    }
    pumpPendingMessages();
    for (HWND dialog : configDialogsOfThisThread()) {
        if (before.count(dialog) == 0) {
            return dialog;
        }
    }
    return nullptr;
}

void setControl(HWND dialog, int id, bool checked) {
    if (id == IDC_PLAY_ONCE || id == IDC_LOOP_FOREVER) {
        // Clicking a radio button cannot clear it, so clearing one means selecting its partner; no
        // click is sent when the target is already selected.
        const int target = checked ? id : (id == IDC_PLAY_ONCE ? IDC_LOOP_FOREVER : IDC_PLAY_ONCE);
        if (!isChecked(dialog, target)) {
            click(dialog, target);
        }
        return;
    }
    // A click flips a check box, so one that already has the wanted state must be left alone.
    if (isChecked(dialog, id) != checked) {
        click(dialog, id);
    }
}

bool applySettings(HWND dialog, const std::string& list, std::string* error) {
    // Items take effect one by one, and a bad item ends the loop with the earlier clicks still in
    // place.
    for (const std::string& item : splitList(list)) {
        int id = 0;
        bool checked = false;
        if (!parseSetting(item, &id, &checked)) {
            *error = "bad setting '" + item + "': expected ID=0 or ID=1 with ID one of " + knownIds();
            return false;
        }
        setControl(dialog, id, checked);
    }
    return true;
}

void closeConfigDialog(HWND dialog, DialogClose how) {
    if (how == DialogClose::CLOSE_BOX) {
        // SC_CLOSE is the system menu's Close command, so this takes a different path through the
        // dialog than either button.
        SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        click(dialog, how == DialogClose::OK ? IDOK : IDCANCEL);
    }
    pumpPendingMessages();
}

std::vector<std::pair<int, int>> controlStates(HWND dialog) {
    std::vector<std::pair<int, int>> states;
    for (int id : CONFIG_CONTROL_IDS) {
        states.emplace_back(id, static_cast<int>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0)));
    }
    return states;
}

std::vector<std::pair<int, int>> pluginSettings() {
    HWND dialog = openConfigDialog(false);
    if (dialog == nullptr) {
        return {};
    }
    // The states must be read before the dialog closes, since its controls are destroyed with it.
    std::vector<std::pair<int, int>> states = controlStates(dialog);
    closeConfigDialog(dialog, DialogClose::CANCEL);
    return states;
}

bool muteListToSettings(const std::string& names, std::string* settings, std::string* error) {
    // Channels not named stay false and are still written out, so an empty list gives four =0
    // settings and clears earlier mutes. A repeated name changes nothing.
    bool muted[CHANNELS] = {false, false, false, false};
    for (const std::string& name : splitList(names)) {
        bool known = false;
        for (int channel = 0; channel < CHANNELS; ++channel) {
            if (name == CHANNEL_NAMES[channel]) {
                muted[channel] = true;
                known = true;
            }
        }
        if (!known) {
            *error = "unknown channel '" + name + "' in the mute list (" + CAPTION_MUTE_A ", " CAPTION_MUTE_B
                     ", " CAPTION_MUTE_BASS ", " CAPTION_MUTE_DRUMS ")";
            return false;
        }
    }
    // Reached only when all names are known, so a failed call leaves the caller's settings as they
    // were.
    settings->clear();
    for (int channel = 0; channel < CHANNELS; ++channel) {
        *settings += (channel > 0 ? "," : "") + std::to_string(MUTE_IDS[channel]) + (muted[channel] ? "=1" : "=0");
    }
    return true;
}
