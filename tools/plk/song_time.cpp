// Sample counts as m:ss.mmm.
#include "tools/plk/song_time.h"

#include <cstdio>

#include "engine/output_format.h"

std::string formatSongTime(uint64_t samples) {
    // Multiplying before dividing keeps the fraction of a second: at 44100 Hz, 66150 samples give
    // 1500 ms, printed as 0:01.500; what is left over is dropped.
    const uint64_t milliseconds = samples * 1000 / SAMPLE_RATE;
    char text[40];
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", static_cast<unsigned long long>(milliseconds / 60000),
                  static_cast<unsigned long long>(milliseconds / 1000 % 60),
                  static_cast<unsigned long long>(milliseconds % 1000));
    return text;
}
