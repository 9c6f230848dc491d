#pragma once
// Song fixtures for tests, made with the project's own packer (real zlib
// level 9), and temporary files to load them from.
//
//   Pattern p = emptyPattern();
//   p.steps[CHANNEL_A][0] = note('Z', 2, 64);
//   TempFile file("song.plk", songText(p));
//   Song* loaded = nullptr;
//   loadSongFile(file.path.c_str(), &loaded);
#include <cstdint>
#include <string>
#include <vector>

#include "song/song_writer.h"

// A step; the defaults are the empty step's values.
Step makeStep(int32_t key = 0, int32_t instrument = 0, int32_t volume = NO_VOLUME,
              int32_t effect = NO_EFFECT, int32_t param = 0);

// A pattern whose steps are all different and use every field, for
// round-trip checks. `seed` picks the values.
Pattern busyPattern(unsigned seed);

// The song file text of a pattern as `plk pack` writes it. Fails the
// current test when the pattern cannot be packed.
std::string songText(const Pattern& pattern);

// The stream of a pattern, and a stream's text at any zlib level and pad,
// for files the player must treat specially.
std::vector<uint8_t> songStream(const Pattern& pattern);
std::string streamText(const std::vector<uint8_t>& stream, int zlibLevel = 9, const char* pad = "*");
// The text of bytes as zlib is to inflate them (no UTF-8 encoding applied),
// for checking the fold itself.
std::string inflatedText(const std::vector<uint8_t>& inflated, int zlibLevel = 9, const char* pad = "*");

// A path in the temporary directory, unique to this process.
std::string tempPath(const std::string& name);

// A file holding `content`, removed when the object goes out of scope.
struct TempFile {
    TempFile(const std::string& name, const std::string& content);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};
