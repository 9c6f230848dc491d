#pragma once
// The one WAV writer of the project's programs (plk render, the test host,
// the drum generator, the browser module's header): a 44-byte PCM header
// and little-endian samples. Plain functions with no state; any thread.
// The callers give sizes that fit (MAX_WAV_DATA_BYTES); buffers are theirs
// and must hold what each function says it writes.
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr uint32_t WAV_HEADER_BYTES = 44;
// The sizes a header gives when the length is not known (a stream).
constexpr uint32_t WAV_SIZE_UNKNOWN = 0xFFFFFFFFu;
// The most data bytes a header can announce: the RIFF size counts the 36
// header bytes after its own field as well.
constexpr uint64_t MAX_WAV_DATA_BYTES = 0xFFFFFFFFull - (WAV_HEADER_BYTES - 8);

void putLittleEndian(uint8_t* at, uint32_t value, int bytes);

// The header of a PCM file of `dataBytes` bytes (WAV_SIZE_UNKNOWN: both
// sizes unknown).
void makeWavHeader(uint8_t header[WAV_HEADER_BYTES], uint32_t dataBytes, uint32_t sampleRate, int channels,
                   int bitsPerSample);

// 16-bit samples as little-endian bytes: 2 * count bytes into `bytes`.
void putSamples(const int16_t* samples, size_t count, uint8_t* bytes);

// Writes 16-bit samples in chunks; false when the stream refused them.
bool writeSamples(std::FILE* out, const int16_t* samples, size_t count);
