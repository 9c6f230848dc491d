// The module has no console or message box: a failure the user must see
// (the drum bank failing to load, which the embedded bank never does) is
// kept as its text for the page to ask about.
#include "platform/message.h"

#include "web/plk_wasm.h"

namespace {

const char* lastMessage = "";

}  // namespace

void showMessage(const char* text) {
    lastMessage = text != nullptr ? text : "";
}

const char* plk_last_message() { return lastMessage; }
