#pragma once
// Whether the player has paused playback; cleared by a Play that loads its
// song, kept by Stop.
#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> pausedFlag;
