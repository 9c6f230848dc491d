#pragma once
// The built-in drum samples, 16 slots of which 0, 7 and 12 are filled.
//
// The bank is filled once and then only read. The plug-in fills it in Init,
// before any decode thread runs; every other host fills it through the first
// Player it makes (a function-local static, so the first fill happens once
// even when players are made on several threads). After that any number of
// renderers on any threads read it side by side. Filling it again while a
// renderer runs would free samples under it: loadDrumSamples is for those two
// places alone.
//
// Bad input: a resource without a data chunk leaves its slot empty (that
// drum is silent) and shows "couldn't load samples"; a byte count past the
// resource's end is cut to what is there.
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
