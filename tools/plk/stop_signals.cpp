// Stop signals as requests.
#include "tools/plk/stop_signals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

void catchStopSignals(void (*onStop)(int)) {
#ifdef _WIN32
    for (int signal : {SIGINT, SIGTERM}) {
        if (std::signal(signal, onStop) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
#else
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onStop;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
#endif
}
