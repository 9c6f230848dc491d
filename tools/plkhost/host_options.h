#pragma once
// Options common to the commands, taken into host.options.
#include <string>

// Takes the option at argv[*index] (and its value) if it is one of the
// common ones; false with *error set for a bad value, false with *error
// empty for an option it does not know.
bool takeHostOption(int argc, char** argv, int* index, std::string* error);

// The value after the option at argv[*index]; false when there is none.
bool optionValue(int argc, char** argv, int* index, std::string* value, std::string* error);

bool parseNumber(const std::string& text, double* value);
