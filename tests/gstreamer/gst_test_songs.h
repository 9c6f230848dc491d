#pragma once
// Songs for the GStreamer tests: packed from their texts by the plk program
// (PLK_TOOL; texts in PLK_SONGS, "demo" from PLK_EXAMPLES) and rendered by
// it, the reference every decoder output is compared with.
//
// One test thread at a time (the memos are not shared safely); a failure
// fails the calling test.
#include <cstdint>
#include <string>
#include <vector>

// Runs a program; its standard error on failure.
bool run(const std::vector<std::string>& command, std::string* errors);

std::string readFile(const std::string& path);

// The samples of a WAV file's data chunk.
std::vector<int16_t> wavSamples(const std::string& wav);

// `plk render SONG OUT.wav ARGS...`, as samples; memoised.
const std::vector<int16_t>& plkRender(const std::string& song, const std::vector<std::string>& args);

// The song file packed from the text "NAME.txt" (or the demo), once.
std::string songFile(const std::string& name);
