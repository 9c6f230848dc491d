// The drum sample bank, filled once from the "WAVE" resources. The data chunk
// is found by the chained search for "d", "a", "t", "a" rather than by walking
// the RIFF chunks, which is all our own files need.
#include "engine/sample_bank.h"

#include <cstdlib>

#include "platform/drum_resources.h"
#include "platform/message.h"

SampleBank sampleBank;

namespace {

const char* const LOAD_FAILED = "couldn't load samples";

// Slots that hold a drum, and the resource id of each (slot + 1).
bool isDrumSlot(int slot) { return slot == 0 || slot == 7 || slot == 12; }

// Position of the first `wanted` byte in [from, from + window), cut at the
// end of the resource; `size` when there is none.
size_t findWithin(const uint8_t* bytes, size_t size, size_t from, size_t window, uint8_t wanted) {
    const size_t end = (size - from < window) ? size : from + window;
    for (size_t i = from; i < end; ++i) {
        if (bytes[i] == wanted) return i;
    }
    return size;
}

uint32_t readLittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

int16_t readSample(const uint8_t* bytes) {
    const int32_t value = static_cast<int32_t>(bytes[0]) | static_cast<int32_t>(bytes[1]) << 8;
    return static_cast<int16_t>(value >= 0x8000 ? value - 0x10000 : value);
}

void emptySlot(DrumSlot& slot) {
    std::free(slot.samples);
    slot.samples = nullptr;
    slot.length = 0;
}

// False when the resource holds no data chunk or memory runs out.
bool fillSlot(DrumSlot& slot, const uint8_t* resource, size_t size) {
    size_t offset = 0;
    uint32_t byteCount = 0;
    if (!findWaveData(resource, size, &offset, &byteCount)) return false;
    const int32_t length = static_cast<int32_t>(byteCount / 2);
    if (length == 0) return true;
    int16_t* samples = static_cast<int16_t*>(std::malloc(static_cast<size_t>(length) * sizeof(int16_t)));
    if (samples == nullptr) return false;
    for (int32_t i = 0; i < length; ++i) samples[i] = readSample(resource + offset + 2 * static_cast<size_t>(i));
    slot.samples = samples;
    slot.length = length;
    return true;
}

}  // namespace

// Each search starts at the byte the previous one found and looks at no more
// than its window of bytes: "d" in the first 100, then "a" within 50, "t"
// within 25 and "a" within 10. The 32-bit little-endian byte count follows
// the last "a" and must lie wholly inside the resource; a count that runs past
// the end is cut to the bytes that are there.
bool findWaveData(const uint8_t* resource, size_t size, size_t* dataOffset, uint32_t* byteCount) {
    size_t at = findWithin(resource, size, 0, 100, 'd');
    if (at == size) return false;
    at = findWithin(resource, size, at, 50, 'a');
    if (at == size) return false;
    at = findWithin(resource, size, at, 25, 't');
    if (at == size) return false;
    at = findWithin(resource, size, at, 10, 'a');
    if (at == size) return false;
    const size_t countAt = at + 1;
    if (size - countAt < 4) return false;
    const size_t first = countAt + 4;
    const uint32_t count = readLittleEndian32(resource + countAt);
    const size_t held = size - first;
    *dataOffset = first;
    *byteCount = (held < count) ? static_cast<uint32_t>(held) : count;
    return true;
}

void loadDrumSamples(void* module) {
    for (int i = 0; i < DRUM_SLOTS_VISITED; ++i) {
        DrumSlot& slot = sampleBank.slots[i];
        emptySlot(slot);
        if (!isDrumSlot(i)) continue;
        const uint8_t* resource = nullptr;
        size_t size = 0;
        if (!findDrumResource(module, i + 1, &resource, &size) || !fillSlot(slot, resource, size)) {
            showMessage(LOAD_FAILED);
        }
    }
}
