// User-visible failures on POSIX: the message box's words on stderr.
#include "platform/message.h"

#include <cstdio>

void showMessage(const char* text) {
    std::fprintf(stderr, "in_plk: %s\n", text);
}
