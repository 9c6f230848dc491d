// User-visible failures on Windows: a message box with no owner window.
#include "platform/message.h"

#include <windows.h>

void showMessage(const char* text) {
    MessageBoxA(nullptr, text, "in_plk", MB_OK);
}
