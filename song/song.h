#pragma once
// The in-memory song: one 64-row pattern on four channels, plus the running
// state of the sequencer and of each voice.
#include <cstdint>

constexpr int CHANNEL_COUNT = 4;
constexpr int ROWS_PER_PATTERN = 64;
constexpr int SAMPLES_PER_TICK = 882;
constexpr int INITIAL_SPEED = 7;

// Order of channels in files, records, mute flags and dialog check boxes.
enum ChannelIndex { CHANNEL_A = 0, CHANNEL_B = 1, CHANNEL_BASS = 2, CHANNEL_DRUMS = 3 };

constexpr int32_t NO_EFFECT = -1;
constexpr int32_t NO_VOLUME = 255;
// Start value of drumPos: past the end of every drum, so the Drums channel
// stays silent until its first note.
constexpr int32_t DRUM_POS_SILENT = 0x7FFFFFFF;

struct Step {
    int32_t key;         // note key character, 0 = no note
    int32_t instrument;  // waveform number
    int32_t volume;      // 255 when the file gives none
    int32_t effect;      // effect character, -1 = none
    int32_t param;       // two 4-bit nibbles
};

// A step with nothing in it: what every step of a new song holds.
constexpr Step EMPTY_STEP = {0, 0, NO_VOLUME, NO_EFFECT, 0};

// The channels' names in ChannelIndex order, as the tools write them.
constexpr const char* CHANNEL_NAMES[CHANNEL_COUNT] = {"A", "B", "Bass", "Drums"};

struct Channel {
    Step steps[ROWS_PER_PATTERN];
    int32_t effect;
    int32_t param;
    int32_t volume;    // 0..1024, 255 is full scale
    int32_t waveform;
    int32_t drumPos;
    double vibPhase;
    double slideTarget;
    double slideDistance;
    double pitch;        // semitones relative to middle C
    double pitchOffset;  // arpeggio, portamento and vibrato
    double oscPhase;     // cycles, 0 <= x < 1
};

struct Song {
    Channel channels[CHANNEL_COUNT];
    int32_t row;
    int32_t tick;
    int32_t sampleInTick;
    int32_t speed;
    int32_t breakFlag;
};

// A new song with every field at its initial value, or nullptr when memory
// is exhausted.
Song* createSong();
void releaseSong(Song* song);
