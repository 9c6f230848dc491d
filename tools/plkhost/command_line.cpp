// The option tables of plkhost and the loop that reads a command line by
// them.
#include "tools/plkhost/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/plkhost/commands.h"
#include "tools/plkhost/host_state.h"

namespace {

// Walks the arguments once, left to right, and sorts each into a host switch, a common option with
// a handler, an option of the command's own, or an operand. Switches and common options are
// written to the shared host.options as they are met, while the other two kinds are collected in
// the CommandLine. The common tables are searched first, so they take precedence over a command's
// own option of the same name. The helpers only pass a problem up as text; parseCommandLine hands
// it to usageError for printing.
bool inRange(const std::string& name, const std::string& text, double low, double high, double* out,
             std::string* problem) {
    double value = 0.0;
    if (!parseNumber(text, &value) || value < low || value > high) {
        *problem = "bad value '" + text + "' for " + name;
        return false;
    }
    *out = value;
    return true;
}

// Options without a value that set one of the host's switches.
struct HostSwitch {
    const char* name;
    // A pointer to member lets one loop set whichever bool the table names; value is what gets
    // stored, so --no-capture can turn its member off.
    bool HostOptions::*member;
    bool value;
};

const HostSwitch HOST_SWITCHES[] = {
    {"--no-main-window", &HostOptions::noMainWindow, true},
    {"--dsp", &HostOptions::dsp, true},
    {"--fail-open", &HostOptions::failOpen, true},
    {"--no-capture", &HostOptions::capture, false},
};

using ApplyOption = bool (*)(HostOptions& o, const std::string& value, std::string* problem);

struct HostOption {
    const char* name;
    bool takesValue;
    // Receives an empty string when the option takes no value. A handler that returns false has
    // filled problem, and that ends the parse.
    ApplyOption apply;
};

// The other options every command takes (see the usage text in main.cpp).
const HostOption HOST_OPTIONS[] = {
    {"--ini-dir", true,
     [](HostOptions& o, const std::string& value, std::string*) {
         o.iniDirectory = value;
         return true;
     }},
    {"--no-ini-dir", false,
     [](HostOptions& o, const std::string&, std::string*) {
         o.iniDirectory.clear();
         return true;
     }},
    {"--rate", true,
     [](HostOptions& o, const std::string& value, std::string* problem) {
         return inRange("--rate", value, 0.0, 1e9, &o.rate, problem);
     }},
    {"--buffer-ms", true,
     [](HostOptions& o, const std::string& value, std::string* problem) {
         double ms = 0.0;
         if (!inRange("--buffer-ms", value, 1.0, 60000.0, &ms, problem)) {
             return false;
         }
         // The range check has already limited ms to 1 to 60000, so the cast cannot overflow; the
         // fraction is dropped, and 20.9 becomes 20.
         o.bufferMs = static_cast<int>(ms);
         return true;
     }},
    {"--stop-after", true,
     [](HostOptions& o, const std::string& value, std::string* problem) {
         return inRange("--stop-after", value, 0.0, 86400.0, &o.stopAfterSeconds, problem);
     }},
    {"--mute", true,
     [](HostOptions& o, const std::string& value, std::string*) {
         o.mute = value;
         return true;
     }},
    {"--play-once", true,
     [](HostOptions& o, const std::string& value, std::string* problem) {
         // The text itself is compared, not a number, so 01 and 1.0 are refused.
         if (value != "0" && value != "1") {
             *problem = "bad value '" + value + "' for --play-once (0 or 1)";
             return false;
         }
         o.playOnce = value == "1" ? 1 : 0;
         return true;
     }},
};

bool takeHostSwitch(const std::string& name) {
    for (const HostSwitch& hostSwitch : HOST_SWITCHES) {
        if (name == hostSwitch.name) {
            host.options.*hostSwitch.member = hostSwitch.value;
            return true;
        }
    }
    return false;
}

const HostOption* findHostOption(const std::string& name) {
    for (const HostOption& option : HOST_OPTIONS) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

const CommandOption* findOwnOption(const CommandOption* own, const std::string& name) {
    // A null table counts as empty. The entry with the null name is what ends the walk, so each
    // table must have one.
    for (; own != nullptr && own->name != nullptr; ++own) {
        if (name == own->name) {
            return own;
        }
    }
    return nullptr;
}

bool splitCommandLine(int argc, char** argv, const CommandOption* own, size_t mostOperands, CommandLine* line,
                      std::string* problem) {
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--", 0) != 0) {
            // The size is what is held already: with a limit of 0 the first operand fails, and
            // ANY_OPERANDS, the largest size_t, is never reached.
            if (line->operands.size() == mostOperands) {
                *problem = "unexpected argument " + argument;
                return false;
            }
            line->operands.push_back(argument);
            continue;
        }
        if (takeHostSwitch(argument)) {
            continue;
        }
        const HostOption* common = findHostOption(argument);
        const CommandOption* mine = common == nullptr ? findOwnOption(own, argument) : nullptr;
        if (common == nullptr && mine == nullptr) {
            *problem = "unknown option " + argument;
            return false;
        }
        const bool takesValue = common != nullptr ? common->takesValue : mine->takesValue;
        std::string value;
        if (takesValue) {
            if (i + 1 >= argc) {
                *problem = "option " + argument + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so a value may itself start with
            // two dashes; the increment keeps the loop from reading it again as an argument.
            value = argv[++i];
        }
        if (common != nullptr) {
            if (!common->apply(host.options, value, problem)) {
                return false;
            }
        } else {
            line->options.emplace_back(argument, value);
        }
    }
    return true;
}

}  // namespace

bool parseNumber(const std::string& text, double* value) {
    // For an empty text strtod gives 0 and stops at the terminator, which the check below would
    // accept as a number.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so an older error would make
    // a good number fail.
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // The parse must end at the terminator, so 12ms is refused; isfinite refuses inf and nan,
    // which strtod accepts.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

bool parseCommandLine(const char* command, int argc, char** argv, const CommandOption* own, size_t mostOperands,
                      CommandLine* line) {
    std::string problem;
    if (!splitCommandLine(argc, argv, own, mostOperands, line, &problem)) {
        usageError(command, problem);
        return false;
    }
    return true;
}

int usageError(const char* command, const std::string& problem) {
    std::fprintf(stderr, "plkhost %s: %s\n", command, problem.c_str());
    return EXIT_USAGE;
}
