/*
 * Checks the packer stage by stage and then as a whole. Single stages are called directly on small
 * inputs with known bytes: the step encoding, the UTF-8 expansion and the base64 text. Whole
 * patterns then go through packSong and are decoded again, which must give equal steps. The last
 * test feeds packSong patterns with fields out of range or with too much data and expects the
 * matching result code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/song_stream.h"
#include "song/song_text.h"
#include "tests/support/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One channel's stream: `first` for row 0, then 63 empty steps and 8 zeros.
Bytes channelStream(const Bytes& first) {
    Bytes bytes = first;
    // An empty step is a single zero byte, so one run of zeros covers both the rows and the
    // trailer. An empty channel comes to 1 + 71 = 72 bytes.
    bytes.insert(bytes.end(), 63 + 8, 0);
    return bytes;
}

struct FlagCase {
    Step step;
    Bytes encoding;
};

TEST(SongPacker, StoresOnlyTheFieldsEachStepNeeds) {
    // The first byte says which fields follow: 1 key, 2 volume, 4 effect, 8 param, 0x10
    // instrument. They are stored in that bit order, so the instrument comes last although
    // makeStep takes it second. With all five the flags are 0x1F and the step takes 6 bytes.
    // Volume 0 and effect 0 are stored, since the empty values are 255 and -1.
    const FlagCase cases[] = {
        {makeStep(), {0x00}},
        {makeStep('Z'), {0x01, 0x5A}},
        {makeStep(0, 0, 64), {0x02, 0x40}},
        {makeStep(0, 0, 0), {0x02, 0x00}},
        {makeStep(0, 0, 255, 0), {0x04, 0x00}},
        {makeStep(0, 0, 255, -1, 7), {0x08, 0x07}},
        {makeStep(0, 3), {0x10, 0x03}},
        {makeStep(0x5A, 2, 64, 0x31, 0x12), {0x1F, 0x5A, 0x40, 0x31, 0x12, 0x02}},
    };
    for (const FlagCase& c : cases) {
        Pattern pattern = emptyPattern();
        pattern.steps[CHANNEL_BASS][0] = c.step;
        Bytes expected;
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            Bytes part = channelStream(channel == CHANNEL_BASS ? c.encoding : Bytes{0x00});
            expected.insert(expected.end(), part.begin(), part.end());
        }
        EXPECT_EQ(songStream(pattern), expected);
    }
}

TEST(SongPacker, WritesBytesAbove7FAsTwoByteUtf8) {
    // 0x7F is the last value that stays one byte. 0xE9 splits into its top two bits, giving 0xC3,
    // and its low six, 0x29, giving 0xA9.
    EXPECT_EQ(encodeUtf8({0x41, 0x7F, 0x80, 0xE9, 0xFF}), (Bytes{0x41, 0x7F, 0xC2, 0x80, 0xC3, 0xA9, 0xC3, 0xBF}));
}

TEST(SongPacker, CompressesAtLevel9AndPadsWithStar) {
    std::string text = songText(busyPattern(1));
    ASSERT_GE(text.size(), 4u);
    // A zlib stream at level 9 starts with 0x78 0xDA. In base64 these 16 bits give 'e', 'N' and
    // the top four bits of a third character, whose two open bits leave 'o' to 'r'.
    EXPECT_EQ(text.substr(0, 2), "eN");
    EXPECT_NE(std::string("opqr").find(text[2]), std::string::npos);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(encodeBase64({'A'}, "*"), "QQ**");
    EXPECT_EQ(encodeBase64({'A', 'B'}, "*"), "QUI*");
    // These bytes split into the six-bit values 62, 63, 62, 63, which pins '-' and '_' in place of
    // '+' and '/'.
    EXPECT_EQ(encodeBase64({0xFB, 0xFF, 0xBF}, "*"), "-_-_");
    EXPECT_EQ(encodeBase64({'A'}, ""), "QQ");
}

TEST(SongPacker, PackedSongDecodesToTheSameSteps) {
    for (unsigned seed = 0; seed < 20; ++seed) {
        Pattern pattern = busyPattern(seed);
        std::string text;
        ASSERT_EQ(packSong(pattern, &text), PACK_OK);
        uint8_t stream[SONG_STREAM_SIZE];
        // The inner call fills stream while the arguments are evaluated, so the bytes are there
        // before parseSongStream starts.
        Song* song = parseSongStream(stream, decodeSongText(text.data(), text.size(), stream));
        ASSERT_NE(song, nullptr);
        EXPECT_TRUE(samePattern(patternOfSong(*song), pattern)) << "seed " << seed;
        releaseSong(song);
    }
}

TEST(SongPacker, RefusesWhatTheFileCannotHold) {
    struct Case {
        Step step;
        PackResult result;
    };
    // -1 is refused as a key but is the empty value of an effect, so the bad effect is -2.
    const Case badFields[] = {
        {makeStep(256), PACK_BAD_FIELD},   {makeStep(-1), PACK_BAD_FIELD},
        {makeStep(0, 0, 256), PACK_BAD_FIELD}, {makeStep(0, 0, 255, -2), PACK_BAD_FIELD},
        {makeStep(0, 0, 255, -1, 300), PACK_BAD_FIELD},
    };
    for (const Case& c : badFields) {
        Pattern pattern = emptyPattern();
        pattern.steps[CHANNEL_A][9] = c.step;
        // Starts non-empty so that the check below proves packSong clears the text on failure.
        std::string text = "x";
        EXPECT_EQ(packSong(pattern, &text), c.result);
        EXPECT_TRUE(text.empty());
    }
    // Every field of every step: 4 * (64 * 6 + 8) = 1568 stream bytes.
    Pattern full = emptyPattern();
    for (auto& channel : full.steps) {
        for (Step& step : channel) step = makeStep('Z', 1, 2, '3', 4);
    }
    std::string text;
    EXPECT_EQ(packSong(full, &text), PACK_STREAM_TOO_LONG);
    // Under 1280 stream bytes but, with all bytes above 0x7F, over 1920 of UTF-8.
    Pattern wide = emptyPattern();
    for (auto& channel : wide.steps) {
        // 49 rows is the most that fits: 4 * (49 * 6 + 15 + 8) = 1268 stream bytes, where 50 would
        // give 1288. The five field bytes of a step double in UTF-8 and the flags byte does not,
        // so the text grows by 4 * 49 * 5 = 980 to 2248 bytes.
        for (int r = 0; r < 49; ++r) channel[r] = makeStep(0x80 + r, 0x90, 0xA0, 0xB0, 0xC0 + r);
    }
    EXPECT_EQ(packSong(wide, &text), PACK_UTF8_TOO_LONG);
}

}  // namespace
