// The configuration dialog, which is also the file-information box, and
// the About box.
#include "host/dialogs.h"

#include "engine/player_settings.h"
#include "host/plugin.h"
#include "host/settings.h"
#include "resources/resource_ids.h"

namespace {

constexpr int ID_MUTE_FIRST = IDC_MUTE_A;  // + ChannelIndex

UINT checkState(int32_t flag) { return flag != 0 ? BST_CHECKED : BST_UNCHECKED; }

int32_t isChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0; }

void showSettings(HWND dialog) {
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        CheckDlgButton(dialog, ID_MUTE_FIRST + channel, checkState(playerSettings.mute[channel]));
    }
    const int32_t playOnce = playerSettings.playOnce;
    CheckDlgButton(dialog, IDC_PLAY_ONCE, checkState(playOnce));
    CheckDlgButton(dialog, IDC_LOOP_FOREVER, checkState(playOnce == 0 ? 1 : 0));
}

// The renderer reads the flags afresh at every use, so a song that is
// playing follows at once.
void takeSettings(HWND dialog) {
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        playerSettings.mute[channel] = isChecked(dialog, ID_MUTE_FIRST + channel);
    }
    playerSettings.playOnce = isChecked(dialog, IDC_PLAY_ONCE);
}

INT_PTR CALLBACK configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        showSettings(dialog);
        return 1;  // focus on the first tab stop, OK
    }
    if (message == WM_COMMAND) {
        const int control = LOWORD(wParam);
        if (control == IDOK) {
            takeSettings(dialog);
            writePlayOnceSetting();
            DestroyWindow(dialog);
        } else if (control == IDCANCEL) {
            DestroyWindow(dialog);
        }
    }
    return 0;
}

void openConfigDialog(HWND parent) {
    CreateDialogParamA(inModule.hDllInstance, MAKEINTRESOURCEA(IDD_CONFIG), parent, configDialogProc, 0);
}

}  // namespace

void __cdecl pluginConfig(HWND parent) { openConfigDialog(parent); }

int __cdecl pluginInfoBox(const char*, HWND parent) {
    openConfigDialog(parent);
    return 0;
}

void __cdecl pluginAbout(HWND parent) {
    MessageBoxA(parent, PLUGIN_DESCRIPTION "\n\nby the in_plk authors", "About in_plk", MB_OK);
}
