// The configuration dialog made from the template by the dialog manager:
// focus, and the two radio buttons as a group of their own. Needs a display.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "resources/resource_ids.h"

namespace {

// Returning 1 for WM_INITDIALOG lets the dialog manager set the default focus itself, on the first
// control with a tab stop. The 0 for other messages leaves them to its default handling.
INT_PTR CALLBACK acceptFocus(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? 1 : 0; }


HWND openDialog() {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONFIG), nullptr, acceptFocus, 0);
    MSG message;
    // Empties the queue without waiting, so the test never blocks on a message that does not come.
    // Keyboard messages go through the dialog manager first and are dispatched here if it did not
    // take them.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dialog, &message)) DispatchMessageA(&message);
    return dialog;
}

// The ids met when moving through a control's group as the arrow keys do.
std::vector<int> groupWalk(HWND dialog, int fromId, int steps) {
    std::vector<int> ids;
    HWND control = GetDlgItem(dialog, fromId);
    for (int i = 0; i < steps && control != nullptr; ++i) {
        // FALSE asks for the next control, not the previous one. The search wraps at the group's
        // end, so three steps from the second radio button give first, second, first.
        control = GetNextDlgGroupItem(dialog, control, FALSE);
        ids.push_back(GetDlgCtrlID(control));
    }
    return ids;
}

class ConfigDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = openDialog();
        ASSERT_NE(nullptr, dialog);
    }
    void TearDown() override {
        // TearDown also runs after the assertion in SetUp has failed, and then there is no window
        // to destroy.
        if (dialog != nullptr) DestroyWindow(dialog);
    }
    HWND dialog = nullptr;
};

TEST_F(ConfigDialog, OpensWithTheFocusOnOk) { EXPECT_EQ(IDOK, GetDlgCtrlID(GetFocus())); }

TEST_F(ConfigDialog, CheckingOneRadioButtonClearsOnlyTheOther) {
    // This check box lies in the other group. It is checked first so that the last line can show
    // that the radio buttons left it alone.
    SendDlgItemMessageA(dialog, IDC_MUTE_A, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dialog, IDC_PLAY_ONCE, BM_CLICK, 0, 0);
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_PLAY_ONCE));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_LOOP_FOREVER));
    SendDlgItemMessageA(dialog, IDC_LOOP_FOREVER, BM_CLICK, 0, 0);
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, IDC_PLAY_ONCE));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_LOOP_FOREVER));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, IDC_MUTE_A));
}

TEST_F(ConfigDialog, ArrowKeysStayWithinEachGroup) {
    EXPECT_EQ((std::vector<int>{IDC_PLAY_ONCE, IDC_LOOP_FOREVER, IDC_PLAY_ONCE}),
              groupWalk(dialog, IDC_LOOP_FOREVER, 3));
    // Twelve steps are more than the dialog has controls, so a group left open at its end would
    // lead the walk into the radio buttons.
    for (int id : groupWalk(dialog, IDC_MUTE_DRUMS, 12)) {
        EXPECT_NE(IDC_PLAY_ONCE, id);
        EXPECT_NE(IDC_LOOP_FOREVER, id);
    }
}

}  // namespace
