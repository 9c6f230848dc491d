// The decode thread and the current song it plays: render a block when the
// output has room for it, hand it to the visualisation, DSP and output, and
// drain the output after a play-once song's end.
#include "host/decode_thread.h"

#include <cstring>

#include "engine/block_renderer.h"
#include "engine/output_format.h"
#include "host/plugin.h"
#include "host/settings.h"
#include "song/song_file.h"

namespace {

constexpr int BLOCK_SAMPLES = DECODE_BLOCK_SAMPLES;
// A DSP may lengthen a block to twice its samples.
constexpr int BLOCK_BUFFER_SAMPLES = 2 * BLOCK_SAMPLES;
constexpr uint32_t BLOCK_BYTES = BLOCK_SAMPLES * sizeof(int16_t);
constexpr DWORD FULL_OUTPUT_SLEEP_MS = 50;
constexpr DWORD DRAIN_SLEEP_MS = 10;

enum class DrainResult { STILL_PLAYING, FINISHED };

// The song that is playing: made by Play, owned by the decode thread while
// it runs.
Song* currentSong = nullptr;
// Cleared before the thread starts; touched only by the thread.
int16_t blockBuffer[BLOCK_BUFFER_SAMPLES];
// The renderer's state for the current song and the module's settings;
// touched only by the thread.
RenderState renderState;

// The output reads the block from our buffer: a DSP that claimed more
// samples than the buffer holds must not make it read beyond it.
int samplesToWrite(int dspSamples) {
    if (dspSamples < 0) {
        return 0;
    }
    return dspSamples < BLOCK_BUFFER_SAMPLES ? dspSamples : BLOCK_BUFFER_SAMPLES;
}

// Renders and hands on one block when the output has room for it, so that
// Write always finds room; otherwise waits for the output to play some.
void renderPass(int32_t* done) {
    uint32_t need = BLOCK_BYTES;
    if (inModule.dsp_isactive() != 0) {
        need = 2 * BLOCK_BYTES;
    }
    const uint32_t room = static_cast<uint32_t>(inModule.outMod->CanWrite());
    if (room < need) {
        Sleep(FULL_OUTPUT_SLEEP_MS);
        return;
    }
    // Always a whole block, also when the song ends part-way through it.
    renderBlock(renderState, blockBuffer, BLOCK_SAMPLES, done);
    const int writtenTime = inModule.outMod->GetWrittenTime();
    inModule.SAAddPCMData(blockBuffer, OUTPUT_CHANNELS, BITS_PER_SAMPLE, writtenTime);
    inModule.VSAAddPCMData(blockBuffer, OUTPUT_CHANNELS, BITS_PER_SAMPLE, writtenTime);
    const int samples = samplesToWrite(
        inModule.dsp_dosamples(blockBuffer, BLOCK_SAMPLES, BITS_PER_SAMPLE, OUTPUT_CHANNELS, SAMPLE_RATE));
    inModule.outMod->Write(reinterpret_cast<char*>(blockBuffer), samples * BYTES_PER_SAMPLE);
}

DrainResult drainPass() {
    inModule.outMod->CanWrite();
    if (inModule.outMod->IsPlaying() == 0) {
        PostMessageA(inModule.hMainWindow, WM_WA_MPEG_EOF, 0, 0);
        return DrainResult::FINISHED;
    }
    Sleep(DRAIN_SLEEP_MS);
    return DrainResult::STILL_PLAYING;
}

DWORD WINAPI decodeThreadMain(LPVOID start) {
    std::atomic<int32_t>* kill = static_cast<std::atomic<int32_t>*>(start);
    int32_t done = 0;
    startRenderState(renderState, currentSong, &playerSettings);
    while (kill->load() == 0) {
        if (done == 0) {
            renderPass(&done);
        } else if (drainPass() == DrainResult::FINISHED) {
            break;
        }
    }
    releaseCurrentSong();
    return 0;
}

}  // namespace

int loadCurrentSong(const char* path) { return loadSongFile(path, &currentSong); }

void releaseCurrentSong() {
    releaseSong(currentSong);
    currentSong = nullptr;
}

HANDLE startDecodeThread(std::atomic<int32_t>* kill) {
    std::memset(blockBuffer, 0, sizeof blockBuffer);
    return CreateThread(nullptr, 0, decodeThreadMain, kill, 0, nullptr);
}
