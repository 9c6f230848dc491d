#pragma once
// The three drum WAV files compiled into the program as bytes, for builds
// whose programs carry no module resources. Generated from kick.wav,
// snare.wav and tom.wav whenever one of them changes.
#include <cstddef>
#include <cstdint>

extern const uint8_t embeddedKickWav[];
extern const size_t embeddedKickWavSize;
extern const uint8_t embeddedSnareWav[];
extern const size_t embeddedSnareWavSize;
extern const uint8_t embeddedTomWav[];
extern const size_t embeddedTomWavSize;
