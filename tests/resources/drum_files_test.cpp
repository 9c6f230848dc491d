// The committed drum files: their layout, their character, and that every
// build finds them by resource id.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/drum_resources.h"
#include "resources/embedded_drums.h"
#include "resources/resource_ids.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// One drum with its expected facts. The pointer refers to the embedded array and owns nothing, so
// copies of a case are cheap. The last two fields are inclusive bounds.
struct DrumCase {
    const char* name;
    int resourceId;
    const uint8_t* committed;
    size_t committedSize;
    size_t sampleCount;
    // Sign changes per second: low drums change sign a few hundred times, a
    // noise burst thousands of times.
    int minCrossingsPerSecond;
    int maxCrossingsPerSecond;
};

// GoogleTest finds this by its name and prints the drum's name for a parameter, in place of a dump
// of the struct's bytes.
void PrintTo(const DrumCase& drum, std::ostream* os) { *os << drum.name; }

std::vector<DrumCase> drumCases() {
    return {
        {"kick", IDW_KICK, embeddedKickWav, embeddedKickWavSize, 1853, 100, 400},
        {"snare", IDW_SNARE, embeddedSnareWav, embeddedSnareWavSize, 3388, 5000, 30000},
        {"tom", IDW_TOM, embeddedTomWav, embeddedTomWavSize, 9564, 200, 400},
    };
}

// The module handed to findDrumResource: the running program on Windows, and null elsewhere, where
// there is no module handle to give.
void* ownModule() {
#ifdef _WIN32
    return GetModuleHandleA(nullptr);
#else
    return nullptr;
#endif
}

uint32_t le32(const uint8_t* p) {
    // Each byte is widened before its shift; a byte of 0x80 or more shifted by 24 as an int would
    // run into the sign bit.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

std::vector<int16_t> samplesOf(const DrumCase& drum) {
    std::vector<int16_t> samples;
    // Samples start after the 44 header bytes. The condition i + 1 keeps both bytes of a sample
    // inside the file: for the kick's 3750 bytes the last i is 3748, which makes 1853 samples.
    for (size_t i = 44; i + 1 < drum.committedSize; i += 2) samples.push_back((int16_t)le16(drum.committed + i));
    return samples;
}

class DrumFile : public ::testing::TestWithParam<DrumCase> {};

TEST_P(DrumFile, IsMonoPcmWithItsDataChunkAtOffset36) {
    const DrumCase& drum = GetParam();
    const uint8_t* b = drum.committed;
    // Stops the test on a wrong size before the header is read, so the reads below stay inside the
    // array.
    ASSERT_EQ(drum.committedSize, 44 + 2 * drum.sampleCount);
    EXPECT_EQ(0, std::memcmp(b, "RIFF", 4));
    // The RIFF size leaves out its own eight bytes of tag and length: 3742 for the kick's 3750.
    EXPECT_EQ(drum.committedSize - 8, le32(b + 4));
    EXPECT_EQ(0, std::memcmp(b + 8, "WAVE", 4));
    EXPECT_EQ(0, std::memcmp(b + 12, "fmt ", 4));
    EXPECT_EQ(16u, le32(b + 16));
    EXPECT_EQ(1, le16(b + 20));  // PCM
    EXPECT_EQ(1, le16(b + 22));  // mono
    EXPECT_EQ(44100u, le32(b + 24));
    // Bytes per second: 44100 samples of two bytes each. The next two values are the bytes per
    // sample frame and the bits per sample.
    EXPECT_EQ(88200u, le32(b + 28));
    EXPECT_EQ(2, le16(b + 32));
    EXPECT_EQ(16, le16(b + 34));
    EXPECT_EQ(0, std::memcmp(b + 36, "data", 4));
    EXPECT_EQ(2 * drum.sampleCount, le32(b + 40));
}

// The player takes the first "d" as the start of the data chunk.
TEST_P(DrumFile, HasNoDBeforeTheDataChunk) {
    const DrumCase& drum = GetParam();
    // 0x64 is "d". The size and rate fields count too: a file length with that byte in it would
    // mislead the player as much as a letter would.
    for (size_t i = 0; i < 36; ++i) EXPECT_NE(0x64, drum.committed[i]) << "offset " << i;
}

TEST_P(DrumFile, SoundsLikeItsDrumAndEndsInSilence) {
    const DrumCase& drum = GetParam();
    std::vector<int16_t> samples = samplesOf(drum);
    int crossings = 0;
    // Zero counts as positive here, so a step from 5 to 0 is no crossing and one from -1 to 0 is.
    for (size_t i = 1; i < samples.size(); ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    // Scales the count to one second, rounding down: ten crossings in the kick's 1853 samples give
    // 237.
    long long perSecond = (long long)crossings * 44100 / (long long)samples.size();
    EXPECT_GE(perSecond, drum.minCrossingsPerSecond);
    EXPECT_LE(perSecond, drum.maxCrossingsPerSecond);
    EXPECT_EQ(0, samples.back());
}

TEST_P(DrumFile, IsFoundByItsResourceId) {
    const DrumCase& drum = GetParam();
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Both assertions guard the memcmp, which needs a data pointer that was set and a size equal
    // to that of the committed array.
    ASSERT_TRUE(findDrumResource(ownModule(), drum.resourceId, &data, &size));
    ASSERT_EQ(drum.committedSize, size);
    EXPECT_EQ(0, std::memcmp(drum.committed, data, size));
}

// The drum's name becomes the end of the test's name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Committed, DrumFile, ::testing::ValuesIn(drumCases()),
                         [](const ::testing::TestParamInfo<DrumCase>& info) { return std::string(info.param.name); });

TEST(DrumFiles, KickReachesFullScaleBothWays) {
    // Relies on the kick being the first entry of drumCases.
    std::vector<int16_t> samples = samplesOf(drumCases()[0]);
    int16_t highest = 0;
    int16_t lowest = 0;
    for (int16_t s : samples) {
        if (s > highest) highest = s;
        if (s < lowest) lowest = s;
    }
    EXPECT_EQ(32767, highest);
    EXPECT_EQ(-32768, lowest);
}

TEST(DrumFiles, OtherIdsAreNotFound) {
    // 65536 + 1 has 1 in its low 16 bits, so a lookup that cut ids to a word would search for 1
    // instead.
    for (int id : {0, 2, 7, 9, 12, 14, 16, -1, 65536 + 1}) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_FALSE(findDrumResource(ownModule(), id, &data, &size)) << "id " << id;
    }
}

#ifdef _WIN32
// Asks Windows directly, by type "WAVE" and language, and does not go through findDrumResource.
TEST(DrumFiles, ResourcesAreEnglishUnitedStates) {
    HMODULE module = GetModuleHandleA(nullptr);
    for (const DrumCase& drum : drumCases())
        EXPECT_NE(nullptr, FindResourceExA(module, "WAVE", MAKEINTRESOURCEA(drum.resourceId),
                                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)))
            << drum.name;
}
#endif

}  // namespace
