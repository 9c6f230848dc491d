#pragma once
// The built-in drum samples, 16 slots of which 0, 7 and 12 are filled.
#include <cstddef>
#include <cstdint>

constexpr int DRUM_SLOT_COUNT = 16;
constexpr int DRUM_SLOTS_VISITED = 13;

struct DrumSlot {
    int32_t length;    // in samples, 0 for an empty slot
    int16_t* samples;  // 16-bit signed mono at 44100 Hz
};

struct SampleBank {
    DrumSlot slots[DRUM_SLOT_COUNT];
};

extern SampleBank sampleBank;

// Finds the data chunk of a WAVE resource by the chained search for "d",
// "a", "t", "a". On success stores the offset of the first sample and the
// byte count, cut to what the resource holds, and returns true.
bool findWaveData(const uint8_t* resource, size_t size, size_t* dataOffset, uint32_t* byteCount);

// Fills the bank from the "WAVE" resources 1, 8 and 13 of `module` (the
// plug-in's module handle on Windows; ignored where samples are built in).
void loadDrumSamples(void* module);
