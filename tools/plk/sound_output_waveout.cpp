// The sound device through Windows' plain waveOut interface: a ring of a few
// short blocks, each handed to the device once filled; the device signals
// an event as it finishes one. Opening never waits: a busy device answers
// at once.
#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/output_format.h"
#include "tools/plk/sound_output.h"

namespace {

// Six blocks of 10 ms: a key is heard within 60 ms plus a step of the
// player's loop.
constexpr int BLOCK_SAMPLES = SAMPLE_RATE / 100;
constexpr int BLOCK_COUNT = 6;
constexpr DWORD FINISH_TIMEOUT_MILLISECONDS = 1500;

}  // namespace

// The device reads straight from samples through the pointers in headers, so the object must stay
// at one address until the device is closed. Blocks are filled and sent in ring order from
// current.
struct SoundOutput {
    HWAVEOUT device;
    HANDLE blockDone;
    WAVEHDR headers[BLOCK_COUNT];
    int16_t samples[BLOCK_COUNT][BLOCK_SAMPLES];
    int current;      // the block being filled
    int currentFill;  // samples in it
};

namespace {

std::string waveOutReason(MMRESULT result) {
    switch (result) {
        case MMSYSERR_ALLOCATED: return "the sound device is busy (another program uses it)";
        case MMSYSERR_BADDEVICEID: return "there is no sound device (none by that number)";
        case MMSYSERR_NODRIVER: return "there is no sound device";
        case WAVERR_BADFORMAT: return "the sound device does not play 44100 Hz 16-bit mono";
        case MMSYSERR_NOMEM: return "not enough memory for the sound device";
        default: return "the sound device failed (waveOut error " + std::to_string(result) + ")";
    }
}

// waveOutWrite sets WHDR_INQUEUE and the driver clears it when the block is done; a block never
// sent counts as free too.
bool blockFree(const WAVEHDR& header) { return (header.dwFlags & WHDR_INQUEUE) == 0; }

// False with *reason set when the device refuses the block.
bool sendCurrentBlock(SoundOutput* output, std::string* reason) {
    WAVEHDR& header = output->headers[output->current];
    // A part-filled block goes out short: 100 samples make 200 bytes, and the block's remaining
    // room is unused until it comes round again.
    header.dwBufferLength = static_cast<DWORD>(output->currentFill * BYTES_PER_SAMPLE);
    const MMRESULT result = waveOutWrite(output->device, &header, sizeof header);
    if (result != MMSYSERR_NOERROR) {
        *reason = waveOutReason(result);
        return false;
    }
    // Only an accepted block moves the ring on, from 5 back to 0; after a refusal the samples stay
    // where they were.
    output->current = (output->current + 1) % BLOCK_COUNT;
    output->currentFill = 0;
    return true;
}

// The device number --device names; false when it names none.
bool deviceNumber(const char* name, UINT* number) {
    if (name == nullptr) {
        *number = WAVE_MAPPER;
        return true;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(name, &end, 10);
    // strtoul alone would take a sign or leading blanks, and turn an empty name into 0, so the
    // first character must be a digit; the end check refuses '1x'. With two devices, 0 and 1 pass.
    if (*name < '0' || *name > '9' || *end != '\0' || value >= waveOutGetNumDevs()) return false;
    *number = static_cast<UINT>(value);
    return true;
}

}  // namespace

SoundOutput* openSoundOutput(const char* device, std::string* reason) {
    UINT number = WAVE_MAPPER;
    if (!deviceNumber(device, &number)) {
        *reason = std::string("no sound device '") + device + "': name one by its number, 0 to " +
                  std::to_string(static_cast<int>(waveOutGetNumDevs()) - 1);
        return nullptr;
    }
    // Zeroed headers carry no flags, so all blocks start out free.
    SoundOutput* output = new SoundOutput{};
    output->blockDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = OUTPUT_CHANNELS;
    format.nSamplesPerSec = SAMPLE_RATE;
    format.wBitsPerSample = BITS_PER_SAMPLE;
    format.nBlockAlign = static_cast<WORD>(OUTPUT_CHANNELS * BYTES_PER_SAMPLE);
    format.nAvgBytesPerSec = SAMPLE_RATE * format.nBlockAlign;
    // Without an event the device is never opened, and the failure shares the cleanup below, which
    // closes the event only if there is one.
    const MMRESULT result = output->blockDone == nullptr
                                ? MMSYSERR_NOMEM
                                : waveOutOpen(&output->device, number, &format,
                                              reinterpret_cast<DWORD_PTR>(output->blockDone), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        *reason = waveOutReason(result);
        if (output->blockDone != nullptr) CloseHandle(output->blockDone);
        delete output;
        return nullptr;
    }
    for (int b = 0; b < BLOCK_COUNT; ++b) {
        WAVEHDR& header = output->headers[b];
        header.lpData = reinterpret_cast<LPSTR>(output->samples[b]);
        header.dwBufferLength = sizeof output->samples[b];
        waveOutPrepareHeader(output->device, &header, sizeof header);
    }
    return output;
}

int soundRoom(SoundOutput* output, std::string*) {
    int room = 0;
    for (int i = 0; i < BLOCK_COUNT; ++i) {
        const int b = (output->current + i) % BLOCK_COUNT;
        // Blocks are filled in order, so free ones beyond a busy one cannot be reached yet and do
        // not count.
        if (!blockFree(output->headers[b])) break;
        room += BLOCK_SAMPLES;
    }
    // With two blocks queued and 100 samples in the current one, 4 * 441 - 100 = 1664 fit.
    return room > 0 ? room - output->currentFill : 0;
}

bool writeSound(SoundOutput* output, const int16_t* samples, int count, std::string* reason) {
    while (count > 0) {
        // Reached when count exceeds the room. The flag is read again after the wait, since a
        // signal does not say which block finished.
        if (!blockFree(output->headers[output->current])) {
            WaitForSingleObject(output->blockDone, 10);
            continue;
        }
        int n = BLOCK_SAMPLES - output->currentFill;
        if (n > count) n = count;
        std::memcpy(output->samples[output->current] + output->currentFill, samples,
                    static_cast<size_t>(n) * sizeof *samples);
        output->currentFill += n;
        samples += n;
        count -= n;
        if (output->currentFill == BLOCK_SAMPLES && !sendCurrentBlock(output, reason)) return false;
    }
    return true;
}

void waitForSoundRoom(SoundOutput* output, int samples, int milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        const int room = soundRoom(output, nullptr);
        // Room plus fill is the whole of the free blocks, so the second test holds once nothing is
        // queued and lets a request above the capacity return.
        if (room >= samples || room + output->currentFill >= soundQueueCapacity(output)) return;
        // Unsigned subtraction stays right when the tick count wraps round to 0.
        const DWORD waited = GetTickCount() - start;
        if (waited >= static_cast<DWORD>(milliseconds)) return;
        WaitForSingleObject(output->blockDone, static_cast<DWORD>(milliseconds) - waited);
    }
}

void flushSound(SoundOutput* output) {
    std::string ignored;
    if (output->currentFill > 0) sendCurrentBlock(output, &ignored);
}

uint64_t soundQueued(SoundOutput* output) {
    uint64_t queued = static_cast<uint64_t>(output->currentFill);
    for (const WAVEHDR& header : output->headers) {
        // A free header keeps its old length, so only queued ones count; a block being played
        // counts whole until it is done.
        if (!blockFree(header)) queued += header.dwBufferLength / BYTES_PER_SAMPLE;
    }
    return queued;
}

int soundQueueCapacity(const SoundOutput*) { return BLOCK_SAMPLES * BLOCK_COUNT; }

void watchSoundOutput(SoundOutput*, const std::atomic<int>*, int, int, SoundHangHandler) {}

void closeSoundOutput(SoundOutput* output, bool finish) {
    if (output == nullptr) return;
    if (finish) flushSound(output);
    const DWORD start = GetTickCount();
    while (finish && soundQueued(output) > 0 && GetTickCount() - start < FINISH_TIMEOUT_MILLISECONDS)
        WaitForSingleObject(output->blockDone, 10);
    // Reset hands back blocks still queued, which could not be unprepared otherwise; the memory
    // goes last, as the device reads from it.
    waveOutReset(output->device);
    for (WAVEHDR& header : output->headers) waveOutUnprepareHeader(output->device, &header, sizeof header);
    waveOutClose(output->device);
    CloseHandle(output->blockDone);
    delete output;
}
