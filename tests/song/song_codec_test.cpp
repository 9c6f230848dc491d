// decodeSong, the one door from bytes to a song: the same song as the
// plug-in loads, and a report of what the decoding found.
#include <gtest/gtest.h>

#include <string>

#include "song/song_codec.h"
#include "tests/support/fixtures.h"

namespace {

struct DecodedSong {
    Song* song;
    SongDecodeReport report;
    explicit DecodedSong(const std::string& bytes) : report{SONG_DATA_INTACT, -1} {
        song = decodeSong(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &report);
    }
    ~DecodedSong() { releaseSong(song); }
};

TEST(DecodeSong, ReportsWhatTheBytesHold) {
    const Pattern pattern = busyPattern(3);
    const std::string packed = songText(pattern);
    const std::string equalsPadded = streamText(songStream(pattern), 9, "=");
    struct Case {
        const char* name;
        std::string bytes;
        SongDataState state;
        bool samePattern;
    };
    const Case cases[] = {
        {"packed song", packed, SONG_DATA_INTACT, true},
        {"text around the song", "title: x\n" + packed + "\r\n", SONG_DATA_INTACT, true},
        // The checksum is cut short, but every song byte inflated.
        {"padded with =", equalsPadded, SONG_DATA_INTACT, true},
        {"empty file", "", SONG_DATA_NOT_FOUND, false},
        {"plain text", "just some words, no song here\n", SONG_DATA_NOT_FOUND, false},
        {"base64 of something else", "SGVsbG8gd29ybGQsIG5vdCBhIHNvbmc*", SONG_DATA_NOT_FOUND, false},
        {"cut in half", packed.substr(0, packed.size() / 2), SONG_DATA_DAMAGED, false},
        {"one byte broken", packed.substr(0, 40) + "!" + packed.substr(41), SONG_DATA_DAMAGED, false},
        {"marker only", "eNo", SONG_DATA_DAMAGED, false},
    };
    for (const Case& c : cases) {
        DecodedSong decoded(c.bytes);
        ASSERT_NE(decoded.song, nullptr) << c.name;
        EXPECT_EQ(decoded.report.state, c.state) << c.name;
        EXPECT_GE(decoded.report.streamBytes, 0) << c.name;
        EXPECT_LE(decoded.report.streamBytes, 1280) << c.name;
        if (c.samePattern) {
            EXPECT_TRUE(samePattern(patternOfSong(*decoded.song), pattern)) << c.name;
        }
        if (c.state == SONG_DATA_NOT_FOUND) {
            EXPECT_TRUE(samePattern(patternOfSong(*decoded.song), emptyPattern())) << c.name;
        }
    }
}

// Text after a chance "eNo" now and then inflates as a few bytes of deflate
// data; its checksum then does not match, and that is no song.
TEST(DecodeSong, RandomBase64AfterAMarkerIsNeverWhole) {
    const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    uint32_t state = 12345;
    int whole = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string text = "eNo";
        for (int i = 0; i < 61; ++i) {
            state = state * 1664525u + 1013904223u;
            text += ALPHABET[(state >> 24) & 63];
        }
        DecodedSong decoded(text);
        whole += decoded.report.state == SONG_DATA_INTACT;
    }
    EXPECT_EQ(whole, 0);
}

TEST(DecodeSong, TakesNoBytesAtAll) {
    SongDecodeReport report{SONG_DATA_INTACT, -1};
    Song* song = decodeSong(nullptr, 0, &report);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(report.state, SONG_DATA_NOT_FOUND);
    EXPECT_EQ(report.streamBytes, 0);
    releaseSong(song);
    // A size given with no bytes reads nothing.
    song = decodeSong(nullptr, 100, nullptr);
    ASSERT_NE(song, nullptr);
    releaseSong(song);
}

}  // namespace
