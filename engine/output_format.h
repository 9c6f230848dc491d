#pragma once
// The format of every sample the engine makes, in every host: 16-bit signed
// mono PCM at 44100 Hz.
#include <cstdint>

constexpr int SAMPLE_RATE = 44100;
constexpr int OUTPUT_CHANNELS = 1;
constexpr int BITS_PER_SAMPLE = 16;
constexpr int BYTES_PER_SAMPLE = BITS_PER_SAMPLE / 8;
