#pragma once
// Note keys: keyboard characters as typed in the tracker, turned into
// pitches in semitones relative to middle C.
#include <cstdint>

extern const double NoteKeyTable[128];

// Pitch of a key code; codes outside the table give 0, like "Z".
double notePitch(int32_t key);
