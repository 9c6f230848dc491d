#pragma once
// Where the built-in drum WAV files come from: the module's "WAVE"
// resources on Windows, data compiled into the program elsewhere.
#include <cstddef>
#include <cstdint>

// The bytes of drum resource `id` (1, 8 or 13) in `module`, or false when
// there is no such resource.
bool findDrumResource(void* module, int id, const uint8_t** data, size_t* size);
