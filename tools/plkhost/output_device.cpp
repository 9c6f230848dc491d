// The stand-in sound device: its buffer that drains in scaled real time, its
// record of every call, and the capture of what was written.
#include "tools/plkhost/output_device.h"

#include <algorithm>
#include <cstdio>

#include "engine/output_format.h"
#include "tools/common/wav_file.h"
#include "tools/plkhost/host_state.h"

namespace {

// The plug-in plays the engine's one output format.
constexpr double BYTES_PER_SECOND = static_cast<double>(SAMPLE_RATE * OUTPUT_CHANNELS * BYTES_PER_SAMPLE);
// The capture lives outside the heaps, so that measuring the heaps around
// Play and Stop sees the plug-in's allocations only: address space for
// about 50 minutes of audio, committed as it fills.
constexpr size_t CAPTURE_RESERVE = 256u << 20;
// CAPTURE_RESERVE is a whole number of these steps (256), so committing step by step ends exactly
// at the end of the reservation.
constexpr size_t CAPTURE_COMMIT_STEP = 1u << 20;

// used <= committed <= CAPTURE_RESERVE holds throughout; the bytes from base up to committed can
// be read and written, the rest is only reserved.
struct Capture {
    char* base = nullptr;
    size_t committed = 0;
    size_t used = 0;
    size_t dropped = 0;
    bool keep = true;
};

struct Device {
    // Guards the rest of the device, since the plug-in may write from one thread while the main
    // thread asks for statistics.
    CRITICAL_SECTION lock;
    Out_Module record;
    double capacityBytes = 0.0;
    double rate = 0.0;
    bool failOpen = false;
    bool open = false;
    bool paused = false;
    double bufferedBytes = 0.0;
    double playedBytes = 0.0;
    double lastUpdateMs = 0.0;
    HANDLE writer = nullptr;
    DWORD writerId = 0;
    Capture captured;
    OutputStats stats;
};

Device device;

// Holds the device lock for a scope, early returns included. advance, capture and rememberWriter
// do not lock by themselves and rely on the caller's lock.
struct Locked {
    Locked() { EnterCriticalSection(&device.lock); }
    ~Locked() { LeaveCriticalSection(&device.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Plays what real time (scaled by the rate) allows since the last look.
void advance() {
    const double now = nowMs();
    if (device.open && !device.paused) {
        double consumed = device.bufferedBytes;
        if (device.rate > 0.0) {
            // At 88200 bytes a second and rate 2, 100 ms allow 0.1 * 88200 * 2 = 17640 bytes, or
            // all that is buffered if that is less. Rate 0 skips this and plays the whole buffer
            // at once.
            consumed = std::min(consumed, (now - device.lastUpdateMs) / 1000.0 * BYTES_PER_SECOND * device.rate);
        }
        device.bufferedBytes -= consumed;
        device.playedBytes += consumed;
    }
    // Moved on while paused or closed too, so that such time is not played in one go afterwards.
    device.lastUpdateMs = now;
}

int __cdecl outOpen(int rate, int nch, int bps, int bufferLenMs, int prebufferMs) {
    Locked locked;
    device.stats.openCalls += 1;
    device.stats.openArguments = std::to_string(rate) + "," + std::to_string(nch) + "," + std::to_string(bps) + "," +
                                 std::to_string(bufferLenMs) + "," + std::to_string(prebufferMs);
    if (device.failOpen) {
        device.stats.failedOpens += 1;
        return -1;
    }
    device.open = true;
    device.paused = false;
    device.bufferedBytes = 0.0;
    device.playedBytes = 0.0;
    device.lastUpdateMs = nowMs();
    if (device.writer != nullptr) {
        CloseHandle(device.writer);
    }
    device.writer = nullptr;
    device.writerId = 0;
    // The buffer length in milliseconds, worked back from bytes: 44100 bytes at 88200 a second
    // give 500.
    return static_cast<int>(device.capacityBytes * 1000.0 / BYTES_PER_SECOND);
}

void __cdecl outClose() {
    Locked locked;
    device.stats.closeCalls += 1;
    device.open = false;
    device.bufferedBytes = 0.0;
}

void capture(const char* bytes, size_t length) {
    Capture& c = device.captured;
    if (!c.keep) {
        return;
    }
    // The subtraction cannot wrap, as used never exceeds the reserve. A block that does not fit is
    // dropped whole, though a shorter one later may still be kept.
    if (c.base == nullptr || length > CAPTURE_RESERVE - c.used) {
        c.dropped += length;
        return;
    }
    // With 1048000 bytes used and 1152 to add, 1049152 passes the first step of 1048576, so a
    // second one is committed.
    while (c.used + length > c.committed) {
        if (VirtualAlloc(c.base + c.committed, CAPTURE_COMMIT_STEP, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
            c.dropped += length;
            return;
        }
        c.committed += CAPTURE_COMMIT_STEP;
    }
    CopyMemory(c.base + c.used, bytes, length);
    c.used += length;
}

void rememberWriter() {
    const DWORD id = GetCurrentThreadId();
    if (id == device.writerId) {
        return;
    }
    device.stats.writerThreads += 1;
    if (device.writer == nullptr) {
        // GetCurrentThread gives a pseudo-handle that means whichever thread uses it; the
        // duplicate lets the main thread wait for this one.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &device.writer, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        device.writerId = id;
    }
}

int __cdecl outWrite(char* buffer, int length) {
    Locked locked;
    advance();
    device.stats.writes += 1;
    device.stats.writeSizes[length] += 1;
    if (!device.open) {
        device.stats.writesWhileClosed += 1;
    }
    if (length <= 0) {
        return 0;
    }
    rememberWriter();
    // An overflow is only counted: the block is still buffered in full, so bufferedBytes can
    // exceed the capacity.
    if (device.bufferedBytes + length > device.capacityBytes) {
        device.stats.overflowingWrites += 1;
    }
    device.bufferedBytes += length;
    device.stats.bytesWritten += length;
    capture(buffer, static_cast<size_t>(length));
    return 0;
}

int __cdecl outCanWrite() {
    Locked locked;
    advance();
    if (!device.open) {
        return 0;
    }
    // Clamped because an overflowing write, or a smaller buffer from changeOutputDevice, can leave
    // more buffered than fits.
    return static_cast<int>(std::max(0.0, device.capacityBytes - device.bufferedBytes));
}

int __cdecl outIsPlaying() {
    Locked locked;
    advance();
    return device.bufferedBytes > 0.0 ? 1 : 0;
}

int __cdecl outPause(int pause) {
    Locked locked;
    // Settles the time up to now under the old state before paused changes.
    advance();
    const int was = device.paused ? 1 : 0;
    device.paused = pause != 0;
    device.stats.pauseCalls += 1;
    device.stats.lastPause = pause;
    return was;
}

void __cdecl outSetVolume(int volume) {
    Locked locked;
    device.stats.volume = volume;
    device.stats.volumeCalls += 1;
}

void __cdecl outSetPan(int) {
    Locked locked;
    device.stats.panCalls += 1;
}

void __cdecl outFlush(int) {
    Locked locked;
    device.bufferedBytes = 0.0;
}

int __cdecl outGetOutputTime() {
    Locked locked;
    advance();
    return static_cast<int>(device.playedBytes * 1000.0 / BYTES_PER_SECOND);
}

int __cdecl outGetWrittenTime() {
    Locked locked;
    return static_cast<int>(static_cast<double>(device.stats.bytesWritten) * 1000.0 / BYTES_PER_SECOND);
}

void __cdecl outNothing() {}
void __cdecl outNoWindow(HWND) {}

char outputDescription[] = "plkhost sound device";

}  // namespace

Out_Module* createOutputDevice(int bufferMs, double rate, bool failOpen, bool capture) {
    // Has to come before the first Locked, and so before the plug-in can call any of the functions
    // below.
    InitializeCriticalSection(&device.lock);
    device.captured.keep = capture;
    if (capture) {
        device.captured.base = static_cast<char*>(VirtualAlloc(nullptr, CAPTURE_RESERVE, MEM_RESERVE, PAGE_NOACCESS));
    }
    device.capacityBytes = static_cast<double>(bufferMs) / 1000.0 * BYTES_PER_SECOND;
    device.rate = rate;
    device.failOpen = failOpen;
    Out_Module& r = device.record;
    r.version = 0x10;
    r.description = outputDescription;
    r.id = 1;
    r.hMainWindow = host.mainWindow;
    r.hDllInstance = GetModuleHandleA(nullptr);
    r.Config = outNoWindow;
    r.About = outNoWindow;
    r.Init = outNothing;
    r.Quit = outNothing;
    r.Open = outOpen;
    r.Close = outClose;
    r.Write = outWrite;
    r.CanWrite = outCanWrite;
    r.IsPlaying = outIsPlaying;
    r.Pause = outPause;
    r.SetVolume = outSetVolume;
    r.SetPan = outSetPan;
    r.Flush = outFlush;
    r.GetOutputTime = outGetOutputTime;
    r.GetWrittenTime = outGetWrittenTime;
    return &device.record;
}

void changeOutputDevice(int bufferMs, double rate) {
    Locked locked;
    // Charges the time passed so far at the old rate; the new one counts from here. Audio already
    // buffered is kept.
    advance();
    device.capacityBytes = static_cast<double>(bufferMs) / 1000.0 * BYTES_PER_SECOND;
    device.rate = rate;
}

OutputStats outputStats() {
    Locked locked;
    device.stats.capturedBytes = static_cast<long long>(device.captured.used);
    device.stats.droppedBytes = static_cast<long long>(device.captured.dropped);
    return device.stats;
}

std::vector<int16_t> capturedSamples() {
    Locked locked;
    // Rounds down, so an odd last byte is left out. With nothing captured the vector is empty and
    // base is not read.
    std::vector<int16_t> samples(device.captured.used / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Read as unsigned char, so that a byte above 127 does not spread its sign over the other:
        // 0x34, 0x12 give 0x1234, and 0xFF, 0xFF give -1.
        const unsigned low = static_cast<unsigned char>(device.captured.base[2 * i]);
        const unsigned high = static_cast<unsigned char>(device.captured.base[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return samples;
}

bool writeCapturedWav(const char* path) {
    const std::vector<int16_t> samples = capturedSamples();
    uint8_t header[WAV_HEADER_BYTES];
    makeWavHeader(header, static_cast<uint32_t>(samples.size() * BYTES_PER_SAMPLE), SAMPLE_RATE, OUTPUT_CHANNELS,
                  BITS_PER_SAMPLE);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                         writeSamples(file, samples.data(), samples.size());
    // fclose comes first in the test so that the file is closed even after a failed write; an
    // error while closing counts as failure too.
    return std::fclose(file) == 0 && written;
}

// The device keeps ownership: a caller may wait on the handle but must not close it. It is null
// until a thread has written since the last successful open, and the next one closes it.
HANDLE writerThread() {
    Locked locked;
    return device.writer;
}

bool outputHoldsAudio() {
    Locked locked;
    advance();
    return device.bufferedBytes > 0.0;
}
