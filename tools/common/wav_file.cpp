// WAV headers and little-endian samples.
#include "tools/common/wav_file.h"

#include <cstring>

namespace {

// Builds the fixed 44-byte PCM header field by field and turns 16-bit samples into little-endian
// bytes, in memory or straight to a stream. On a little-endian host the samples are copied or
// written as they lie; otherwise writeSamples converts them through putSamples, at most this many
// at a time.
constexpr size_t WRITE_CHUNK_SAMPLES = 8192;

}  // namespace

void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    // Lowest byte first: 0x1234 in 2 bytes is stored as 34 12, and bits above the requested bytes
    // are dropped.
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void makeWavHeader(uint8_t header[WAV_HEADER_BYTES], uint32_t dataBytes, uint32_t sampleRate, int channels,
                   int bitsPerSample) {
    const uint32_t frameBytes = static_cast<uint32_t>(channels * bitsPerSample / 8);
    // The unknown marker must be passed on as it is, since adding 36 would wrap it to 35. A known
    // size of 1000 gives 1036.
    const uint32_t riffBytes = dataBytes == WAV_SIZE_UNKNOWN ? WAV_SIZE_UNKNOWN : dataBytes + (WAV_HEADER_BYTES - 8);
    std::memcpy(header, "RIFF", 4);
    putLittleEndian(header + 4, riffBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLittleEndian(header + 16, 16, 4);  // format chunk size
    putLittleEndian(header + 20, 1, 2);   // PCM
    putLittleEndian(header + 22, static_cast<uint32_t>(channels), 2);
    putLittleEndian(header + 24, sampleRate, 4);
    // For 44100 Hz, 2 channels and 16 bits, a frame is 4 bytes and the rate 176400.
    putLittleEndian(header + 28, sampleRate * frameBytes, 4);  // bytes per second
    putLittleEndian(header + 32, frameBytes, 2);
    putLittleEndian(header + 34, static_cast<uint32_t>(bitsPerSample), 2);
    std::memcpy(header + 36, "data", 4);
    putLittleEndian(header + 40, dataBytes, 4);
}

// Where the processor is little-endian, its samples are already in the
// file's byte order.
constexpr bool LITTLE_ENDIAN_HOST = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

void putSamples(const int16_t* samples, size_t count, uint8_t* bytes) {
    if (LITTLE_ENDIAN_HOST) {
        std::memcpy(bytes, samples, 2 * count);
        return;
    }
    for (size_t i = 0; i < count; ++i) putLittleEndian(bytes + 2 * i, static_cast<uint16_t>(samples[i]), 2);
}

bool writeSamples(std::FILE* out, const int16_t* samples, size_t count) {
    if (LITTLE_ENDIAN_HOST) return std::fwrite(samples, 2, count, out) == count;
    // A fixed buffer keeps memory use the same for any count; the last chunk may be shorter.
    uint8_t bytes[2 * WRITE_CHUNK_SAMPLES];
    while (count > 0) {
        const size_t n = count < WRITE_CHUNK_SAMPLES ? count : WRITE_CHUNK_SAMPLES;
        putSamples(samples, n, bytes);
        if (std::fwrite(bytes, 1, 2 * n, out) != 2 * n) return false;
        samples += n;
        count -= n;
    }
    return true;
}
