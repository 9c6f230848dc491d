#pragma once
// The user's choices for one stream of samples: four mute flags and
// play-once. The plug-in keeps one record at module level (written by Init
// and the configuration dialog on the host's window thread); every player
// keeps its own. The renderer reads them on its own thread, so each flag is
// one 32-bit word accessed atomically.
#include <atomic>
#include <cstdint>

#include "song/song.h"

struct PlayerSettings {
    std::atomic<int32_t> mute[CHANNEL_COUNT];  // non-zero silences the channel
    std::atomic<int32_t> playOnce;             // non-zero: end when the pattern ends
};

inline bool isMuted(const PlayerSettings& settings, int channel) {
    return settings.mute[channel].load(std::memory_order_relaxed) != 0;
}

inline bool playsOnce(const PlayerSettings& settings) {
    return settings.playOnce.load(std::memory_order_relaxed) != 0;
}
