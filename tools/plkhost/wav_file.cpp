/*
 * Builds a complete mono WAV file in memory and writes it to disk with a single call. The helpers
 * append to one byte vector, so the order of the calls is the layout of the file: a 44-byte
 * header, then the samples with the low byte first.
 */
#include "tools/plkhost/wav_file.h"

#include <cstdio>

namespace {

void putLittleEndian(std::vector<unsigned char>* bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes->push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
    }
}

void putTag(std::vector<unsigned char>* bytes, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        bytes->push_back(static_cast<unsigned char>(tag[i]));
    }
}

}  // namespace

bool writeWavFile(const char* path, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    putTag(&bytes, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 100 samples
    // give 200 data bytes and 236 here.
    putLittleEndian(&bytes, 36 + dataBytes, 4);
    putTag(&bytes, "WAVE");
    putTag(&bytes, "fmt ");
    putLittleEndian(&bytes, 16, 4);
    putLittleEndian(&bytes, 1, 2);  // PCM
    putLittleEndian(&bytes, 1, 2);  // mono
    putLittleEndian(&bytes, 44100, 4);
    putLittleEndian(&bytes, 44100 * 2, 4);
    putLittleEndian(&bytes, 2, 2);
    putLittleEndian(&bytes, 16, 2);
    putTag(&bytes, "data");
    putLittleEndian(&bytes, dataBytes, 4);
    for (int16_t sample : samples) {
        putLittleEndian(&bytes, static_cast<uint16_t>(sample), 2);
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}
