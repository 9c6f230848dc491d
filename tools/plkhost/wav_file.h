#pragma once
// 44100 Hz mono 16-bit WAV files.
#include <cstdint>
#include <vector>

bool writeWavFile(const char* path, const std::vector<int16_t>& samples);
