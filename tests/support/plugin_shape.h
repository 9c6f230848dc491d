#pragma once
// The plug-in's shape for the engine tests: one current song and one
// settings record at module level, handed to the engine the way the decode
// thread hands them, behind the calls the tests were written against.
#include <cstdint>

#include "engine/player_settings.h"
#include "song/song.h"

extern Song* currentSong;
extern PlayerSettings playerSettings;

// renderSample, renderBlock and renderBlockToPatternEnd on currentSong with
// playerSettings; *done is set when a pattern ends while play-once is set.
double renderSample(int32_t* done);
void renderBlock(int16_t* out, int count, int32_t* done);
int renderBlockToPatternEnd(int16_t* out, int count, int32_t* done);
// Block samples recomputed from the exact mix, over all calls above.
uint64_t blockSamplesRecomputed();
// loadSongFile into currentSong.
int loadSongFile(const char* path);
