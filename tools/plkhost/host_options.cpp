/*
 * Turns the command-line options shared by the commands into fields of the global host.options,
 * one option per call. takeHostOption matches the text at argv[*index]; options with a value go
 * through optionValue, which moves *index onto that value, and numbers pass on through takeNumber
 * and parseNumber for syntax and range. After a success *index rests on the last argument used, so
 * the caller still has to step past it. A false result with an empty error means the option is not
 * known here.
 */
#include "tools/plkhost/host_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/plkhost/host_state.h"

bool parseNumber(const std::string& text, double* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // errno is cleared above because strtod sets it only on a range error. Trailing text leaves
    // *end on a character, so "12x" fails, and isfinite refuses "inf" and "nan", which strtod
    // accepts.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

bool optionValue(int argc, char** argv, int* index, std::string* value, std::string* error) {
    if (*index + 1 >= argc) {
        *error = std::string("option ") + argv[*index] + " needs a value";
        return false;
    }
    *index += 1;
    *value = argv[*index];
    return true;
}

namespace {

bool takeNumber(int argc, char** argv, int* index, double low, double high, double* out, std::string* error) {
    // Copied first, because optionValue moves *index on to the value and the error message still
    // needs the option's name.
    const std::string name = argv[*index];
    std::string text;
    if (!optionValue(argc, argv, index, &text, error)) {
        return false;
    }
    double value = 0.0;
    if (!parseNumber(text, &value) || value < low || value > high) {
        *error = "bad value '" + text + "' for " + name;
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

bool takeHostOption(int argc, char** argv, int* index, std::string* error) {
    error->clear();
    const std::string option = argv[*index];
    HostOptions& o = host.options;
    double number = 0.0;
    if (option == "--ini-dir") {
        return optionValue(argc, argv, index, &o.iniDirectory, error);
    }
    if (option == "--no-ini-dir") {
        o.iniDirectory.clear();
        return true;
    }
    if (option == "--no-main-window") {
        o.noMainWindow = true;
        return true;
    }
    if (option == "--rate") {
        return takeNumber(argc, argv, index, 0.0, 1e9, &o.rate, error);
    }
    if (option == "--buffer-ms") {
        if (!takeNumber(argc, argv, index, 1.0, 60000.0, &number, error)) {
            return false;
        }
        // The fraction is cut off, so 250.9 becomes 250; the range check has already kept the
        // number well inside int.
        o.bufferMs = static_cast<int>(number);
        return true;
    }
    if (option == "--stop-after") {
        return takeNumber(argc, argv, index, 0.0, 86400.0, &o.stopAfterSeconds, error);
    }
    if (option == "--dsp") {
        o.dsp = true;
        return true;
    }
    if (option == "--fail-open") {
        o.failOpen = true;
        return true;
    }
    if (option == "--no-capture") {
        o.capture = false;
        return true;
    }
    if (option == "--mute") {
        return optionValue(argc, argv, index, &o.mute, error);
    }
    if (option == "--play-once") {
        std::string text;
        if (!optionValue(argc, argv, index, &text, error)) {
            return false;
        }
        if (text != "0" && text != "1") {
            *error = "bad value '" + text + "' for --play-once (0 or 1)";
            return false;
        }
        o.playOnce = text == "1" ? 1 : 0;
        return true;
    }
    return false;
}
