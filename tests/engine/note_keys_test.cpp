// Note keys: three keyboard rows, one semitone per key.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/note_keys.h"

namespace {

// `lowest` is the pitch of the first character in `keys`, and each later character lies one
// semitone higher.
struct KeyRow {
    const char* keys;
    int lowest;
};

TEST(NoteKeys, EachRowRisesBySemitones) {
    const KeyRow rows[] = {{"zsxdcvgbhnjm", -12}, {"ZSXDCVGBHNJM", 0}, {"Q2W3ER5T6Y7UI9O0P", 12}};
    int mapped = 0;
    for (const KeyRow& row : rows) {
        for (int i = 0; row.keys[i] != '\0'; ++i) {
            EXPECT_EQ(NoteKeyTable[static_cast<int>(row.keys[i])], row.lowest + i) << "key " << row.keys[i];
            ++mapped;
        }
    }
    // 12 + 12 + 17 keys; the count fails if a row string loses or gains a key.
    EXPECT_EQ(mapped, 41);
}

TEST(NoteKeys, EveryOtherCodePlaysMiddleC) {
    const char* const keys = "zsxdcvgbhnjmZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P";
    for (int code = 0; code < 128; ++code) {
        // `strchr` also finds the terminating zero, so without the `code != 0` test code 0 would
        // be skipped as if it were a note key.
        if (code != 0 && std::strchr(keys, code) != nullptr) continue;
        EXPECT_EQ(NoteKeyTable[code], 0.0) << "code " << code;
    }
}

TEST(NoteKeys, PitchOfCodesOutsideTheTableIsZero) {
    // 'P' is at index 16 of the top row, hence 12 + 16 = 28.
    const struct {
        int32_t key;
        double pitch;
    } cases[] = {{'P', 28.0}, {'z', -12.0}, {127, 0.0}, {128, 0.0}, {200, 0.0}, {255, 0.0},
                 {-1, 0.0},   {0x15A, 0.0}, {INT32_MIN, 0.0}, {INT32_MAX, 0.0}};
    for (const auto& c : cases) EXPECT_EQ(notePitch(c.key), c.pitch) << "key " << c.key;
}

}  // namespace
