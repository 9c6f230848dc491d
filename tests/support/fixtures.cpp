// Song fixtures for tests.
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <process.h>
#define PLK_PROCESS_ID _getpid
#else
#include <unistd.h>
#define PLK_PROCESS_ID getpid
#endif

Step makeStep(int32_t key, int32_t instrument, int32_t volume, int32_t effect, int32_t param) {
    return Step{key, instrument, volume, effect, param};
}

Pattern busyPattern(unsigned seed) {
    static const char KEYS[] = "zsxdcvgbhnjmZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P";
    static const char EFFECTS[] = "01234ACDF";
    Pattern pattern = emptyPattern();
    // Unsigned arithmetic wraps, so a seed gives the same starting state on every run; the added 1
    // makes seed 0 start from 1 instead of 0.
    unsigned state = seed * 2654435761u + 1u;
    auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the draw uses the bits
        // from 16 up.
        return static_cast<int32_t>((state >> 16) % range);
    };
    // Even channels fill the even rows and odd channels the odd rows. A filled step takes at most
    // 6 stream bytes and an empty one 1, so the worst case is 4 * (32 * 6 + 32 + 8) = 928 bytes.
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        // Every other row, so that the stream stays within 1280 bytes.
        for (int r = c % 2; r < ROWS_PER_PATTERN; r += 2) {
            // The - 1 leaves out the terminating NUL, which sizeof counts and which must not be
            // drawn as a key or an effect.
            pattern.steps[c][r] = makeStep(KEYS[next(sizeof KEYS - 1)], next(6), next(256),
                                           EFFECTS[next(sizeof EFFECTS - 1)], next(256));
        }
    }
    return pattern;
}

std::string songText(const Pattern& pattern) {
    std::string text;
    PackResult result = packSong(pattern, &text);
    // EXPECT, because ASSERT needs a function that returns void; the caller still gets the text
    // after a failure.
    EXPECT_EQ(result, PACK_OK) << packResultText(result);
    return text;
}

std::vector<uint8_t> songStream(const Pattern& pattern) {
    return encodeSongStream(pattern);
}

std::string streamText(const std::vector<uint8_t>& stream, int zlibLevel, const char* pad) {
    return encodeStreamText(stream, zlibLevel, pad);
}

std::string inflatedText(const std::vector<uint8_t>& inflated, int zlibLevel, const char* pad) {
    return encodeBase64(compressZlib(inflated, zlibLevel), pad);
}

std::string tempPath(const std::string& name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    // The process id keeps test programs running side by side apart. Within one process the same
    // name gives the same path again, so files alive together need different names.
    return (dir / ("plk_test_" + std::to_string(PLK_PROCESS_ID()) + "_" + name)).string();
}

TempFile::TempFile(const std::string& name, const std::string& content) : path(tempPath(name)) {
    // Binary mode keeps Windows from turning "\n" into "\r\n", so the file holds exactly the bytes
    // of content.
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

TempFile::~TempFile() {
    std::remove(path.c_str());
}
