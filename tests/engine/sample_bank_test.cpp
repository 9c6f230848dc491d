// The drum bank: the chained data-chunk search on crafted bytes, and the
// bank as loaded from the built-in drums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sample_bank.h"
#include "tests/support/messages.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The text is copied without its terminating zero, so a mark overwrites just its own letters.
struct Mark {
    size_t at;
    const char* text;
};

// `size` zero bytes with the marks written over them and, when countAt is
// given, a little-endian count there.
std::vector<uint8_t> bytes(size_t size, std::vector<Mark> marks, long countAt = -1, uint32_t count = 0) {
    std::vector<uint8_t> out(size, 0);
    for (const Mark& m : marks) std::memcpy(out.data() + m.at, m.text, std::strlen(m.text));
    // Count bytes that would fall past the end are dropped, which lets a case end in the middle of
    // its count. The count is written after the marks and so overwrites any mark it overlaps.
    for (int i = 0; countAt >= 0 && i < 4 && static_cast<size_t>(countAt) + i < size; ++i) {
        out[static_cast<size_t>(countAt) + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    return out;
}

// The count in the header is independent of the bytes that follow: canonicalWave(100, 6) is 50
// bytes long but claims 100 bytes of data.
std::vector<uint8_t> canonicalWave(uint32_t count, size_t sampleBytes) {
    std::vector<uint8_t> out = bytes(44 + sampleBytes, {{0, "RIFF"}, {8, "WAVEfmt "}, {36, "data"}}, 40, count);
    // The three bytes set after this are the format chunk's size of 16, format 1 for PCM and one
    // channel; the other header fields stay zero.
    out[16] = 16;
    out[20] = 1;
    out[22] = 1;
    return out;
}

struct SearchCase {
    const char* name;
    std::vector<uint8_t> resource;
    bool found;
    size_t offset;
    uint32_t count;
};

// The pairs fix the search windows. 'd' may lie at 0 to 99, the first 'a' up to 49 bytes after it
// (10 to 59), 't' up to 24 after that (59 to 83) and the last 'a' up to 9 after 't' (83 to 92).
// The count follows at 93 and the samples at 97. In first_match_wins the letters are taken at 5,
// 7, 9 and 12, so the count is read at 13 and the samples start at 17.
std::vector<SearchCase> searchCases() {
    return {
        {"canonical", canonicalWave(8, 8), true, 44, 8},
        {"count_cut_to_the_bytes_held", canonicalWave(100, 6), true, 44, 6},
        {"odd_count", canonicalWave(7, 7), true, 44, 7},
        {"count_zero_at_the_end", canonicalWave(0, 0), true, 44, 0},
        {"count_itself_cut", bytes(42, {{36, "data"}}), false, 0, 0},
        {"nothing_after_the_last_a", bytes(40, {{36, "data"}}), false, 0, 0},
        {"empty", {}, false, 0, 0},
        {"d_at_99", bytes(120, {{99, "data"}}, 103, 4), true, 107, 4},
        {"d_at_100", bytes(120, {{100, "data"}}, 104, 4), false, 0, 0},
        {"letters_apart_at_the_window_ends", bytes(200, {{10, "d"}, {59, "a"}, {83, "t"}, {92, "a"}}, 93, 2), true, 97, 2},
        {"first_a_one_past_its_window", bytes(200, {{10, "d"}, {60, "a"}, {84, "t"}, {93, "a"}}, 94, 2), false, 0, 0},
        {"t_one_past_its_window", bytes(200, {{10, "d"}, {20, "a"}, {45, "t"}, {50, "a"}}, 51, 2), false, 0, 0},
        {"last_a_one_past_its_window", bytes(200, {{10, "d"}, {20, "a"}, {30, "t"}, {40, "a"}}, 41, 2), false, 0, 0},
        {"first_match_wins", bytes(100, {{5, "dxaxt"}, {12, "aa"}}, 13, 3), true, 17, 3},
        {"windows_cut_at_the_end", bytes(30, {{28, "da"}}), false, 0, 0},
    };
}

TEST(FindWaveData, ChainedSearchTable) {
    for (const SearchCase& c : searchCases()) {
        size_t offset = 12345;
        uint32_t count = 12345;
        const bool found = findWaveData(c.resource.data(), c.resource.size(), &offset, &count);
        EXPECT_EQ(found, c.found) << c.name;
        // The outputs are compared only when both agree on a match; after a failed search their
        // contents are left open.
        if (found && c.found) {
            EXPECT_EQ(offset, c.offset) << c.name;
            EXPECT_EQ(count, c.count) << c.name;
            EXPECT_LE(offset + count, c.resource.size()) << c.name;
        }
    }
}

void* ownModule() {
#ifdef _WIN32
    // A null name gives the running program's own handle without adding a reference, so nothing
    // has to be released.
    return GetModuleHandleA(nullptr);
#else
    return nullptr;
#endif
}

void expectBuiltInBank() {
    const int32_t lengths[DRUM_SLOT_COUNT] = {1853, 0, 0, 0, 0, 0, 0, 3388, 0, 0, 0, 0, 9564, 0, 0, 0};
    for (int s = 0; s < DRUM_SLOT_COUNT; ++s) {
        EXPECT_EQ(sampleBank.slots[s].length, lengths[s]) << "slot " << s;
        // Empty slots are checked by their length alone; their sample pointer is left open.
        if (lengths[s] != 0) {
            ASSERT_NE(sampleBank.slots[s].samples, nullptr) << "slot " << s;
        }
    }
}

TEST(LoadDrumSamples, FillsSlotsZeroSevenAndTwelve) {
    // The list of messages is shared by the tests, so it is emptied before the load whose messages
    // are counted.
    clearShownMessages();
    loadDrumSamples(ownModule());
    expectBuiltInBank();
    EXPECT_TRUE(shownMessages().empty());
    // The kick reaches full scale.
    int32_t loudest = 0;
    // The level is held in 32 bits because negating -32768 gives 32768, which does not fit into
    // 16.
    for (int32_t i = 0; i < sampleBank.slots[0].length; ++i) {
        const int32_t x = sampleBank.slots[0].samples[i];
        loudest = std::max(loudest, x < 0 ? -x : x);
    }
    EXPECT_GE(loudest, 32767);
}

TEST(LoadDrumSamples, ReloadingGivesTheSameBank) {
    loadDrumSamples(ownModule());
    // The samples are copied out because the second load frees the block that the slot points to.
    std::vector<int16_t> snare(sampleBank.slots[7].samples, sampleBank.slots[7].samples + sampleBank.slots[7].length);
    loadDrumSamples(ownModule());  // frees the previous blocks (the leak checker would see them otherwise)
    expectBuiltInBank();
    EXPECT_EQ(std::vector<int16_t>(sampleBank.slots[7].samples, sampleBank.slots[7].samples + sampleBank.slots[7].length),
              snare);
}

#ifdef _WIN32
TEST(LoadDrumSamples, ModuleWithoutTheDrumsShowsThreeMessages) {
    clearShownMessages();
    loadDrumSamples(GetModuleHandleA("kernel32.dll"));
    // One message is expected for each of the three drums, so a failed drum must not stop the
    // attempts at the others.
    EXPECT_EQ(shownMessages(), (std::vector<std::string>(3, "couldn't load samples")));
    for (int s = 0; s < DRUM_SLOT_COUNT; ++s) EXPECT_EQ(sampleBank.slots[s].length, 0) << "slot " << s;
    // The bank is global, so it is filled again for the tests that run after this one.
    loadDrumSamples(ownModule());
    expectBuiltInBank();
}
#endif

}  // namespace
