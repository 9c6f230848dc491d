#pragma once
// The sound device of `plk play`: 44100 Hz mono 16-bit samples to the
// system's audio interface (ALSA on Linux, waveOut on Windows), with a short
// queue so that a key is heard within a few tens of milliseconds.
//
// One thread uses a given output. No call waits for long: opening a busy or
// missing device fails at once with a reason, writes take only what fits
// now, and waitForSoundRoom returns after its timeout whatever the device
// does, so a stalled device cannot hang the player (the caller decides when
// it has waited long enough).
#include <cstdint>
#include <string>

struct SoundOutput;

// The device named by `device` (nullptr: the system's default), or nullptr
// with *reason saying why it cannot be used.
SoundOutput* openSoundOutput(const char* device, std::string* reason);

// How many samples the device takes now without waiting; -1 with *reason
// set when it has failed for good.
int soundRoom(SoundOutput* output, std::string* reason);

// Queues samples[0..count), count at most soundRoom. False with *reason set
// when the device has failed.
bool writeSound(SoundOutput* output, const int16_t* samples, int count, std::string* reason);

// Waits until `samples` fit (all of the queue when it holds fewer) or
// `milliseconds` have passed.
void waitForSoundRoom(SoundOutput* output, int samples, int milliseconds);

// Starts playing what is written even if the device would wait for more
// (a part-filled block, a queue below the start mark): for the end.
void flushSound(SoundOutput* output);

// Samples written but not yet heard.
uint64_t soundQueued(SoundOutput* output);

// The longest the queue may get, in samples: the most a key waits for.
int soundQueueCapacity(const SoundOutput* output);

// Closes the device. With `finish`, what is queued is played first (up to
// about a second; the caller has waited for the queue to empty before).
void closeSoundOutput(SoundOutput* output, bool finish);
