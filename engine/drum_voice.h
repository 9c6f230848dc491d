#pragma once
// The Drums channel's voice: which drum of the shared bank plays, and
// whether it is still sounding.
#include "engine/sample_bank.h"
#include "song/song.h"

constexpr double DRUM_GAIN = 0.25;

// The drum slot the Drums channel's pitch selects, truncated towards zero;
// null for pitches outside the bank, which play nothing like an empty slot.
inline const DrumSlot* drumSlot(const Channel& drums) {
    if (!(drums.pitch > -1.0 && drums.pitch < DRUM_SLOT_COUNT)) return nullptr;
    return &sampleBank.slots[static_cast<int>(drums.pitch)];
}

inline bool drumSounding(const Channel& drums, const DrumSlot* slot) {
    return slot != nullptr && drums.drumPos >= 0 && drums.drumPos < slot->length;
}
