#pragma once
// The song byte stream: four channels of 64 flag-encoded steps, each channel
// followed by 8 bytes that are skipped.
#include <cstdint>
#include "song/song.h"

constexpr uint8_t STEP_HAS_KEY = 0x01;
constexpr uint8_t STEP_HAS_VOLUME = 0x02;
constexpr uint8_t STEP_HAS_EFFECT = 0x04;
constexpr uint8_t STEP_HAS_PARAM = 0x08;
constexpr uint8_t STEP_HAS_INSTRUMENT = 0x10;
constexpr int CHANNEL_TRAILER_BYTES = 8;

// Builds a new song from `streamLength` bytes of stream; every byte past
// the end reads as 0. nullptr when memory is exhausted.
Song* parseSongStream(const uint8_t* stream, int streamLength);
