#pragma once
// Sample counts as a listener reads them. A plain function of its argument;
// any thread.
#include <cstdint>
#include <string>

// "m:ss.mmm" (minutes as many as needed), milliseconds rounded down.
std::string formatSongTime(uint64_t samples);
