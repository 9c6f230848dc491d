#pragma once
// A recording stand-in for showMessage: test programs that link
// plk_test_support get it instead of the real message box (which would
// block a test under Wine) or the stderr line.
#include <string>
#include <vector>

// Every text shown since the program started or since clearShownMessages.
const std::vector<std::string>& shownMessages();
void clearShownMessages();
