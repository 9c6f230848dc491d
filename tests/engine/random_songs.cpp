// Random dense songs for the renderer comparisons.
#include "tests/engine/random_songs.h"

#include <gtest/gtest.h>

namespace {

// Builds reproducible random songs and drum banks from the caller's generator, and compares the
// end states of two renders. randomSong first fills each step at random, then writes the speed
// changes, breaks, starting speed and clock stop that the shape asks for over those steps, in that
// order. Since the draws share one generator, adding or reordering one changes the songs that the
// seeds produce. FullDrumBank replaces the global sampleBank with noise until it is destroyed.
const char* const TABLE_KEYS = "zsxdcvgbhnjmZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P";
const int32_t CHANNEL_EFFECTS[] = {'0', '1', '2', '3', '4', 'A', 'C'};

// Seven keys in ten come from the key table; the rest are arbitrary bytes from 1 up, because 0
// means no key.
int32_t randomKey(std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, 9);
    if (pick(rng) < 7) {
        std::uniform_int_distribution<size_t> index(0, std::strlen(TABLE_KEYS) - 1);
        return TABLE_KEYS[index(rng)];
    }
    return std::uniform_int_distribution<int32_t>(1, 255)(rng);
}

StepFields randomStep(std::mt19937& rng) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int32_t> byte(0, 255);
    StepFields fields;
    if (percent(rng) < 45) fields.key = randomKey(rng);
    if (percent(rng) < 50) fields.instrument = percent(rng) < 90 ? std::uniform_int_distribution<int32_t>(0, 7)(rng) : byte(rng);
    if (percent(rng) < 50) fields.volume = byte(rng);
    if (percent(rng) < 75) {
        const int which = percent(rng);
        if (which < 85) {
            fields.effect = CHANNEL_EFFECTS[which % 7];
        } else {
            fields.effect = byte(rng);  // mostly meaningless codes
            // 'D' and 'F' would cut the pattern short or change its speed. Those must come from
            // the shape alone, or the expected number of pattern ends would not hold.
            if (fields.effect == 'D' || fields.effect == 'F') fields.effect = 'B';
        }
        fields.param = percent(rng) < 20 ? 0 : byte(rng);
        // Loud volume slides, to push volumes far above full scale.
        if (fields.effect == 'A' && percent(rng) < 60) fields.param = byte(rng) | 0xC0;
    }
    return fields;
}

void expectSameChannel(const Channel& a, const Channel& b, int c) {
    EXPECT_EQ(a.effect, b.effect) << "channel " << c;
    EXPECT_EQ(a.param, b.param) << "channel " << c;
    EXPECT_EQ(a.volume, b.volume) << "channel " << c;
    EXPECT_EQ(a.waveform, b.waveform) << "channel " << c;
    EXPECT_EQ(a.drumPos, b.drumPos) << "channel " << c;
    // Doubles are compared by their bits, so that 0.0 and -0.0 differ and a NaN matches only the
    // same NaN. Both lists need the same order, and the failure message gives just the index.
    const double* fa[] = {&a.vibPhase, &a.slideTarget, &a.slideDistance, &a.pitch, &a.pitchOffset, &a.oscPhase};
    const double* fb[] = {&b.vibPhase, &b.slideTarget, &b.slideDistance, &b.pitch, &b.pitchOffset, &b.oscPhase};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bitsOf(*fa[i]), bitsOf(*fb[i])) << "channel " << c << " field " << i;
}

}  // namespace

SongPtr randomSong(const SongShape& shape, std::mt19937& rng) {
    SongPtr song = newSong();
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        for (int r = 0; r < ROWS_PER_PATTERN; ++r) setStep(*song, c, r, randomStep(rng));
    }
    std::uniform_int_distribution<int> anyChannel(0, CHANNEL_COUNT - 1);
    // Row 0 is left out, so these steps cannot change the speed the pattern starts with.
    std::uniform_int_distribution<int> anyRow(1, ROWS_PER_PATTERN - 1);
    std::uniform_int_distribution<int32_t> anySpeed(1, 15);
    for (int i = 0; i < shape.speedChanges; ++i) {
        Step& st = song->channels[anyChannel(rng)].steps[anyRow(rng)];
        st.effect = 'F';
        st.param = (anySpeed(rng) | 0x70);  // the high nibble is ignored
    }
    // A break may land on a step that holds a speed change and replace it, so the counts in the
    // shape are upper limits.
    for (int i = 0; i < shape.breaks; ++i) {
        Step& st = song->channels[anyChannel(rng)].steps[anyRow(rng)];
        st.effect = 'D';
        st.param = std::uniform_int_distribution<int32_t>(0, 255)(rng);
    }
    if (shape.speedAtStart != 0) {
        song->channels[CHANNEL_A].steps[0].effect = 'F';
        song->channels[CHANNEL_A].steps[0].param = shape.speedAtStart;
        // A higher channel's "F" on the same row would win.
        for (int c = 1; c < CHANNEL_COUNT; ++c) {
            if (song->channels[c].steps[0].effect == 'F') song->channels[c].steps[0].effect = -1;
        }
    }
    if (shape.stopClockAtRow40) {
        song->channels[CHANNEL_B].steps[40].effect = 'F';
        song->channels[CHANNEL_B].steps[40].param = 0x30;
    }
    return song;
}

// Speed 1 with 5 loops gives 5 passes of 64 ticks and 1234 samples more. The surplus ends the
// render in the middle of a tick and is too short to finish another pass.
int64_t shapeSamples(const SongShape& shape) {
    const int slowest = shape.speedAtStart != 0 ? shape.speedAtStart : 7;
    return shape.stopClockAtRow40 ? patternSamples(slowest, 40) + 300 * SAMPLES_PER_TICK
                                  : patternSamples(slowest) * shape.loops + 1234;
}

FullDrumBank::FullDrumBank(std::mt19937& rng) : saved(sampleBank), data(DRUM_SLOT_COUNT) {
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int s = 0; s < DRUM_SLOT_COUNT; ++s) {
        data[s].resize(200 + 150 * s);
        for (auto& x : data[s]) x = static_cast<int16_t>(sample(rng));
        data[s][0] = -32768;
        // The bank only points into `data`, so these vectors must not be resized while the slots
        // refer to them.
        sampleBank.slots[s].samples = data[s].data();
        sampleBank.slots[s].length = static_cast<int32_t>(data[s].size());
    }
}

// The old bank is put back before `data` is freed, so no slot is left pointing at released memory.
FullDrumBank::~FullDrumBank() { sampleBank = saved; }

void expectSameSongState(const Song& a, const Song& b) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) expectSameChannel(a.channels[c], b.channels[c], c);
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.tick, b.tick);
    EXPECT_EQ(a.sampleInTick, b.sampleInTick);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.breakFlag, b.breakFlag);
}
