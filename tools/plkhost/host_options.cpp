// The options every plkhost command takes, and reading a command line by
// them and the command's own.
#include "tools/plkhost/host_options.h"

#include <string>
#include <vector>

#include "tools/plkhost/host_state.h"

namespace {

// Turns a command's arguments into settings in host.options, plus whatever is left for the command
// itself. Two tables describe the shared options: plain switches as a member and the value to
// store, the rest as a function that checks and stores. readHostCommandLine joins both with the
// command's own list, has splitArguments take the line apart by it, then applies the shared
// options in turn and passes the others on. Settings made before a bad value stay in host.options,
// so a false return can leave them partly set.
std::string plkhostFaultText(LineFault fault, const char* argument) {
    switch (fault) {
        case LineFault::UNKNOWN_OPTION:
            return "unknown option " + std::string(argument);
        case LineFault::MISSING_VALUE:
            return "option " + std::string(argument) + " needs a value";
        case LineFault::EXTRA_OPERAND:
            break;
    }
    return "unexpected argument " + std::string(argument);
}

// Both limits are allowed, and *out is written only on success, so a refused value leaves the
// earlier setting alone. With limits 1 and 60000, "0.5" gives "bad value '0.5' for --buffer-ms".
bool inRange(const std::string& name, const char* text, double low, double high, double* out,
             std::string* problem) {
    double value = 0.0;
    if (!parseNumber(text, &value) || value < low || value > high) {
        *problem = "bad value '" + std::string(text) + "' for " + name;
        return false;
    }
    *out = value;
    return true;
}

// Options without a value that set one of the host's switches.
struct HostSwitch {
    const char* name;
    bool HostOptions::*member;
    // What the switch stores, not whether it was given: --no-capture stores false because capture
    // starts out true.
    bool value;
};

const HostSwitch HOST_SWITCHES[] = {
    {"--no-main-window", &HostOptions::noMainWindow, true},
    {"--dsp", &HostOptions::dsp, true},
    {"--fail-open", &HostOptions::failOpen, true},
    {"--no-capture", &HostOptions::capture, false},
};

using ApplyOption = bool (*)(HostOptions& o, const char* value, std::string* problem);

// apply gets the options to change and returns false, with *problem filled in, when it refuses the
// value.
struct HostOption {
    const char* name;
    bool takesValue;
    ApplyOption apply;
};

// The other options every command takes (see the usage text in main.cpp).
const HostOption HOST_OPTIONS[] = {
    {"--ini-dir", true,
     [](HostOptions& o, const char* value, std::string*) {
         o.iniDirectory = value;
         return true;
     }},
    {"--no-ini-dir", false,
     [](HostOptions& o, const char*, std::string*) {
         // Options are applied one after another, so the later of --ini-dir and --no-ini-dir wins.
         o.iniDirectory.clear();
         return true;
     }},
    {"--rate", true,
     [](HostOptions& o, const char* value, std::string* problem) {
         return inRange("--rate", value, 0.0, 1e9, &o.rate, problem);
     }},
    {"--buffer-ms", true,
     [](HostOptions& o, const char* value, std::string* problem) {
         double ms = 0.0;
         if (!inRange("--buffer-ms", value, 1.0, 60000.0, &ms, problem)) {
             return false;
         }
         // The fraction is cut off, so 20.9 becomes 20; the lower limit of 1 keeps the result from
         // reaching 0.
         o.bufferMs = static_cast<int>(ms);
         return true;
     }},
    {"--stop-after", true,
     [](HostOptions& o, const char* value, std::string* problem) {
         return inRange("--stop-after", value, 0.0, 86400.0, &o.stopAfterSeconds, problem);
     }},
    {"--mute", true,
     [](HostOptions& o, const char* value, std::string*) {
         o.mute = value;
         return true;
     }},
    {"--play-once", true,
     [](HostOptions& o, const char* value, std::string* problem) {
         const std::string text = value;
         // Compared as text, so "01" and "1.0" are refused too.
         if (text != "0" && text != "1") {
             *problem = "bad value '" + text + "' for --play-once (0 or 1)";
             return false;
         }
         o.playOnce = text == "1" ? 1 : 0;
         return true;
     }},
};

const HostSwitch* findHostSwitch(const std::string& name) {
    for (const HostSwitch& hostSwitch : HOST_SWITCHES) {
        if (name == hostSwitch.name) {
            return &hostSwitch;
        }
    }
    return nullptr;
}

const HostOption* findHostOption(const std::string& name) {
    for (const HostOption& option : HOST_OPTIONS) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// The options every command takes, then the command's own; closed by a
// null name.
std::vector<OptionSpec> optionsOf(const CommandSpec& command) {
    std::vector<OptionSpec> options;
    for (const HostSwitch& hostSwitch : HOST_SWITCHES) {
        options.push_back(OptionSpec{hostSwitch.name, false});
    }
    for (const HostOption& option : HOST_OPTIONS) {
        options.push_back(OptionSpec{option.name, option.takesValue});
    }
    // A command without options of its own may leave the pointer null; otherwise its list has to
    // end with a null name.
    for (const OptionSpec* own = command.options; own != nullptr && own->name != nullptr; ++own) {
        options.push_back(*own);
    }
    options.push_back(OptionSpec{nullptr, false});
    return options;
}

}  // namespace

const ToolSpec PLKHOST_TOOL = {"plkhost", OptionStyle::DOUBLE_DASH, plkhostFaultText};

bool readHostCommandLine(const CommandSpec& command, int argc, char** argv, CommandLine* line) {
    const std::vector<OptionSpec> options = optionsOf(command);
    CommandSpec withHostOptions = command;
    // Points into the local vector, which therefore has to outlive the call to splitArguments and
    // must not grow after this.
    withHostOptions.options = options.data();
    CommandLine split;
    LineFault fault = LineFault::UNKNOWN_OPTION;
    const char* faulty = nullptr;
    const bool wellFormed = splitArguments(withHostOptions, argc, argv, &split, &fault, &faulty);
    // The options before a bad argument are applied first: a bad value
    // among them is the first problem of the line.
    *line = CommandLine{{}, split.operands, split.help};
    for (const ParsedOption& option : split.options) {
        // The shared tables are searched first, so a command's own option with the same name would
        // never reach *line.
        if (const HostSwitch* hostSwitch = findHostSwitch(option.name)) {
            host.options.*hostSwitch->member = hostSwitch->value;
        } else if (const HostOption* hostOption = findHostOption(option.name)) {
            std::string problem;
            // A null value becomes an empty string, since several of these functions build a
            // std::string from the pointer.
            if (!hostOption->apply(host.options, option.value != nullptr ? option.value : "", &problem)) {
                usageError(command, problem);
                return false;
            }
        } else {
            line->options.push_back(option);
        }
    }
    if (!wellFormed) {
        usageError(command, PLKHOST_TOOL.faultText(fault, faulty));
        return false;
    }
    return true;
}
