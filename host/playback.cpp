// Play and Stop: loading a song, opening the output and running the decode
// thread until Stop or the song's end.
#include <cstring>

#include "engine/output_format.h"
#include "host/decode_thread.h"
#include "host/descriptor.h"
#include "host/last_file_name.h"
#include "host/pause_state.h"
#include "host/plugin_callbacks.h"
#include "song/song_file.h"

namespace {

constexpr int OUTPUT_DEFAULT = -1;
// The output's own default volume.
constexpr int DEFAULT_VOLUME = -666;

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
    if (loadSongFile(file, &currentSong) != 0) {
        return 1;
    }
    std::memset(blockBuffer, 0, sizeof blockBuffer);
    pausedFlag = 0;
    const int latency = inModule.outMod->Open(SAMPLE_RATE, OUTPUT_CHANNELS, BITS_PER_SAMPLE, OUTPUT_DEFAULT, OUTPUT_DEFAULT);
    if (latency < 0) {
        releaseCurrentSong();
        return 1;
    }
    announceStream(latency);
    killFlag = 0;
    HANDLE thread = CreateThread(nullptr, 0, decodeThreadMain, &killFlag, 0, nullptr);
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
