#pragma once
// Failures the user must see: on Windows a message box with no owner,
// caption "in_plk" and an OK button; elsewhere the same words on stderr.
void showMessage(const char* text);
