// Playback control: Play and Stop (loading a song, opening the output,
// running the decode thread until Stop or the song's end) and Pause, with
// the kill and pause flags.
#include "host/playback.h"

#include <atomic>
#include <cstdint>

#include "engine/output_format.h"
#include "host/decode_thread.h"
#include "host/plugin.h"
#include "host/titles.h"

namespace {

constexpr int OUTPUT_DEFAULT = -1;
// The output's own default volume.
constexpr int DEFAULT_VOLUME = -666;

// Set to 0 by Play before the thread starts and to 1 by Stop; the thread
// reads it between blocks.
std::atomic<int32_t> killFlag{0};
std::atomic<int32_t> pausedFlag{0};
HANDLE decodeThread = INVALID_HANDLE_VALUE;

void announceStream(int latency) {
    inModule.SetInfo(0, SAMPLE_RATE / 1000, OUTPUT_CHANNELS, 1);
    inModule.SAVSAInit(latency, SAMPLE_RATE);
    inModule.VSASetInfo(SAMPLE_RATE, OUTPUT_CHANNELS);
    inModule.outMod->SetVolume(DEFAULT_VOLUME);
}

void closeStream() {
    inModule.outMod->Close();
    inModule.SAVSADeInit();
}

}  // namespace

int __cdecl pluginPlay(const char* file) {
    rememberFileName(file);
    if (loadCurrentSong(file) != 0) {
        return 1;
    }
    pausedFlag = 0;
    const int latency = inModule.outMod->Open(SAMPLE_RATE, OUTPUT_CHANNELS, BITS_PER_SAMPLE, OUTPUT_DEFAULT, OUTPUT_DEFAULT);
    if (latency < 0) {
        releaseCurrentSong();
        return 1;
    }
    announceStream(latency);
    killFlag = 0;
    HANDLE thread = startDecodeThread(&killFlag);
    if (thread == nullptr) {
        // Nothing will play: undo what was opened, as if the output had
        // refused, so the next Play starts clean.
        closeStream();
        releaseCurrentSong();
        return 1;
    }
    decodeThread = thread;
    return 0;
}

void __cdecl pluginStop() {
    if (decodeThread != INVALID_HANDLE_VALUE) {
        killFlag = 1;
        WaitForSingleObject(decodeThread, INFINITE);
        CloseHandle(decodeThread);
        decodeThread = INVALID_HANDLE_VALUE;
    }
    closeStream();
}

void __cdecl pluginPause() {
    pausedFlag = 1;
    inModule.outMod->Pause(1);
}

void __cdecl pluginUnPause() {
    pausedFlag = 0;
    inModule.outMod->Pause(0);
}

int __cdecl pluginIsPaused() { return pausedFlag; }
