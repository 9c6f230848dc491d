// Drum resource bytes of any shape through the data-chunk search. Whatever
// chunk it reports must lie inside the resource: every byte of it is read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/sample_bank.h"

namespace {
volatile uint32_t byteSink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t offset = 0;
    uint32_t byteCount = 0;
    if (!findWaveData(data, size, &offset, &byteCount)) return 0;
    if (offset > size || byteCount > size - offset) {
        std::fprintf(stderr, "fuzz_wave_chunk: chunk at %zu of %u bytes in a resource of %zu\n", offset,
                     byteCount, size);
        std::abort();
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < byteCount; ++i) sum += data[offset + i];
    byteSink = sum;
    return 0;
}
