#pragma once
// An output plug-in that behaves like a sound device: a buffer of a given
// size that drains at a given multiple of real time (or at once), paused
// when told, and a capture of every byte written.
//
// The plug-in calls the device from any of its threads; every call and the
// functions below take one lock, so the main thread may read the figures
// and the capture while the plug-in writes. A write longer than CanWrite
// allowed, or while closed, is counted and still taken, as a lenient device
// would; what the capture has no room for is counted as dropped.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host_interface.h"

struct OutputStats {
    int openCalls = 0;
    int failedOpens = 0;
    std::string openArguments;
    int closeCalls = 0;
    int writes = 0;
    int64_t bytesWritten = 0;
    std::map<int, int> writeSizes;  // length -> count
    int overflowingWrites = 0;      // longer than CanWrite allowed
    int writesWhileClosed = 0;
    int pauseCalls = 0;
    int lastPause = 0;
    int volume = 0;
    int volumeCalls = 0;
    int panCalls = 0;
    int writerThreads = 0;
    long long capturedBytes = 0;
    long long droppedBytes = 0;  // beyond what the capture holds
};

// Sets up the record and its behaviour; call once before the plug-in's Play.
// Without `capture` the written bytes are counted but not kept.
Out_Module* createOutputDevice(int bufferMs, double rate, bool failOpen, bool capture);

// A different buffer length and speed from now on, as if the user had
// switched sound devices between songs.
void changeOutputDevice(int bufferMs, double rate);

OutputStats outputStats();
// Everything written so far, as 16-bit mono samples.
std::vector<int16_t> capturedSamples();
// The capture as a WAV file of the plug-in's output format; false when the
// file cannot be written.
bool writeCapturedWav(const char* path);
// The thread that wrote the first block since the last Open, duplicated so
// that it stays inspectable after it ends; nullptr if none wrote.
HANDLE writerThread();
// Whether the buffer still holds audio that has not played.
bool outputHoldsAudio();
