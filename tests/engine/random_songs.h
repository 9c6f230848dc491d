#pragma once
// Random dense songs for comparing renderers over whole songs: every effect,
// any key and instrument byte, loud volume slides, speed changes, breaks,
// speed 0, and a drum bank with all 16 slots filled.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/sample_bank.h"
#include "song/song.h"
#include "tests/engine/engine_fixture.h"

struct SongShape {
    const char* name;
    uint32_t seed;
    int speedAtStart;       // set by "F" on row 0 of channel A; 0 leaves the default 7
    int speedChanges;       // further "F" steps with speeds 1..15 anywhere
    int breaks;             // "D" steps anywhere
    bool stopClockAtRow40;  // "F" with speed 0 on row 40 of channel B
    int loops;              // pattern passes to render (at the slowest speed)
    int muteToggles;        // mute flags flipped this many times during the render
    bool fullDrumBank;      // all 16 slots hold a drum, not just the three built-in ones
};

SongPtr randomSong(const SongShape& shape, std::mt19937& rng);

// The samples to render of a shape: its loops at the slowest speed, or far
// past the clock's stop.
int64_t shapeSamples(const SongShape& shape);

// All 16 slots filled with noise of different lengths, full scale included,
// for as long as the object lives.
struct FullDrumBank {
    SampleBank saved;
    std::vector<std::vector<int16_t>> data;
    explicit FullDrumBank(std::mt19937& rng);
    ~FullDrumBank();
    FullDrumBank(const FullDrumBank&) = delete;
    FullDrumBank& operator=(const FullDrumBank&) = delete;
};

inline uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Every field of the channels and the clock, bit for bit.
void expectSameSongState(const Song& a, const Song& b);
