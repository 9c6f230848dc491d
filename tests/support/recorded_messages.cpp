// Recording stand-in for showMessage.
#include "platform/message.h"
#include "tests/support/messages.h"

namespace {

// The list is built on the first call, so a message shown during another file's static
// initialisation is recorded too.
std::vector<std::string>& recorded() {
    static std::vector<std::string> messages;
    return messages;
}

}  // namespace

void showMessage(const char* text) {
    recorded().push_back(text);
}

const std::vector<std::string>& shownMessages() {
    return recorded();
}

void clearShownMessages() {
    recorded().clear();
}
