#pragma once
// Driving the plug-in's configuration dialog as a user would: open it,
// click its check boxes and radio buttons, press OK or Cancel.
//
// The main thread calls these, with the plug-in loaded. A settings list
// stops at its first item that is not "ID=0" or "ID=1" for a control the
// dialog has, with a message (the items before it are clicked).
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// Control ids of the dialog that the host looks at.
extern const int CONFIG_CONTROL_IDS[6];

// Opens the dialog through Config (or InfoBox) and returns it, or nullptr.
HWND openConfigDialog(bool throughInfoBox);

// Clicks control `id` until its checked state is `checked`; for a radio
// button that is to be cleared, clicks the other one of its pair.
void setControl(HWND dialog, int id, bool checked);

// "id=state" settings such as "400=1,300=0".
bool applySettings(HWND dialog, const std::string& list, std::string* error);

enum class DialogClose { OK, CANCEL, CLOSE_BOX };
void closeConfigDialog(HWND dialog, DialogClose how);

// The checked state of each control of CONFIG_CONTROL_IDS.
std::vector<std::pair<int, int>> controlStates(HWND dialog);

// What the plug-in holds now, read from a freshly opened dialog (closed
// again with Cancel).
std::vector<std::pair<int, int>> pluginSettings();

// "A,Drums" to "400=1,401=0,402=0,403=1".
bool muteListToSettings(const std::string& names, std::string* settings, std::string* error);
