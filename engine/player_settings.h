#pragma once
// The user's choices. Written by Init and the configuration dialog on the
// host's window thread, read by the renderer on the decode thread: each flag
// is one 32-bit word accessed atomically.
#include <atomic>
#include <cstdint>
#include "song/song.h"

struct PlayerSettings {
    std::atomic<int32_t> mute[CHANNEL_COUNT];  // non-zero silences the channel
    std::atomic<int32_t> playOnce;             // non-zero: end when the pattern ends
};

extern PlayerSettings playerSettings;
