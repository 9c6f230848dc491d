#pragma once
// The sound device of `plk play`: 44100 Hz mono 16-bit samples to the
// system's audio interface (ALSA on Linux, waveOut on Windows), with a short
// queue so that a key is heard within a few tens of milliseconds.
//
// One thread uses a given output. No call waits for long on its own:
// opening a busy or missing device fails at once with a reason, writes take
// only what fits now, and waitForSoundRoom returns after its timeout
// whatever the device does (the caller decides when it has waited long
// enough). Inside the audio library a device may still block: ALSA's file
// plugin writing into a pipe that nobody reads waits in write(2) for ever,
// through every signal. watchSoundOutput is for that.
#include <atomic>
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

// Called on a thread of the output's own when a call into the device has
// not returned for the stall time (`stopped` false), or for the stop time
// after *stop turned non-zero (`stopped` true). It must end the process: the
// blocked call never returns, and nothing may touch the device again.
using SoundHangHandler = void (*)(bool stopped);

// Watches every later call into `output`, closeSoundOutput's included.
// waveOut's calls never block, so there it does nothing.
void watchSoundOutput(SoundOutput* output, const std::atomic<int>* stop, int stallMilliseconds,
                      int stopMilliseconds, SoundHangHandler hung);

// Closes the device. With `finish`, what is queued is played first (up to
// about a second; the caller has waited for the queue to empty before).
void closeSoundOutput(SoundOutput* output, bool finish);
