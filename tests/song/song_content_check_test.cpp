// The song content check behind type detection: songs are taken, with or
// without text in front; text, base64 that holds no song, songs the player
// cannot load and binary formats are not.
#include "song/song_content_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "song/base64_star.h"
#include "tests/support/fixtures.h"

namespace {

SongContent check(const std::string& text) {
    return checkSongContent(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string busySong() {
    return songText(busyPattern(7));
}

// base64url text of random bytes that starts like song data ("eNo"), as a
// chance marker in base64 that is not a song would.
std::string randomBase64AfterMarker(unsigned seed, size_t length) {
    std::mt19937 rng(seed);
    std::string text = "eNo";
    while (text.size() < length) text += BASE64_STAR_ALPHABET[rng() % 64];
    return text;
}

std::string bytesText(std::initializer_list<int> bytes, size_t padTo) {
    std::string text;
    for (int b : bytes) text += static_cast<char>(b);
    while (text.size() < padTo) text += static_cast<char>(text.size() * 37 % 251);
    return text;
}

struct ContentCase {
    const char* name;
    std::string content;
    SongContent expected;
};

std::vector<ContentCase> contentCases() {
    const std::string song = busySong();
    const std::string empty = songText(emptyPattern());
    return {
        {"busy_song", song, SONG_CONTENT_WHOLE_SONG},
        {"empty_song", empty, SONG_CONTENT_WHOLE_SONG},
        {"song_after_text", "Here is my tune, play it loud:\n\n" + song + "\n", SONG_CONTENT_WHOLE_SONG},
        {"song_in_quotes_with_line_break", "\"" + song + "\"\r\n", SONG_CONTENT_WHOLE_SONG},
        // The decoder stops at "=", losing the end of the checksum, not the song.
        {"song_padded_with_equals", streamText(songStream(busyPattern(7)), 9, "="), SONG_CONTENT_WHOLE_SONG},
        {"song_cut_in_half", song.substr(0, song.size() / 2), SONG_CONTENT_CUT_SONG},
        {"song_cut_after_header", song.substr(0, 12), SONG_CONTENT_NOT_A_SONG},
        {"nothing", "", SONG_CONTENT_NOT_A_SONG},
        {"plain_text", "The quick brown fox jumps over the lazy dog.\nLine two.\n", SONG_CONTENT_NOT_A_SONG},
        {"camel_case_code", "void f(TreeNode someNode) { return someNode.next; }\n", SONG_CONTENT_NOT_A_SONG},
        {"song_after_a_chance_marker", "theNote: see below\n" + song, SONG_CONTENT_NOT_A_SONG},
        {"random_base64_after_marker", randomBase64AfterMarker(1, 3000), SONG_CONTENT_NOT_A_SONG},
        {"random_base64_after_marker_2", randomBase64AfterMarker(2, 600), SONG_CONTENT_NOT_A_SONG},
        {"random_base64_after_marker_3", randomBase64AfterMarker(3, 40), SONG_CONTENT_NOT_A_SONG},
        {"default_level_zlib", streamText(songStream(busyPattern(7)), 6), SONG_CONTENT_NOT_A_SONG},
        {"wav_header", bytesText({'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}, 2048),
         SONG_CONTENT_NOT_A_SONG},
        {"png_header", bytesText({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 2048), SONG_CONTENT_NOT_A_SONG},
        {"html", "<!DOCTYPE html><html><body><p>eNough said</p></body></html>\n", SONG_CONTENT_NOT_A_SONG},
    };
}

void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << c.name;
}

class ContentCheck : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentCheck, JudgesAsThePlayerDecodes) {
    EXPECT_EQ(check(GetParam().content), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ContentCheck, testing::ValuesIn(contentCases()),
                         [](const testing::TestParamInfo<ContentCase>& info) { return info.param.name; });

// Many random base64 texts after a chance marker: none may pass for a song,
// whole or cut. (The deflate data after a chance marker seems to end within
// a few bytes in one text of some 150: only the checksum tells.)
TEST(ContentCheck, RandomBase64IsNeverASong) {
    for (unsigned seed = 100; seed < 3100; ++seed) {
        EXPECT_EQ(check(randomBase64AfterMarker(seed, 20 + seed % 2000)), SONG_CONTENT_NOT_A_SONG) << "seed " << seed;
    }
}

// Every prefix of a song is judged without reading past it (the sanitizers
// see to that); from the whole data on, it is a song.
TEST(ContentCheck, EveryPrefixIsSafeAndTheWholeSongIsFound) {
    const std::string song = busySong();
    for (size_t length = 0; length <= song.size(); ++length) {
        std::vector<uint8_t> bytes(song.begin(), song.begin() + static_cast<std::ptrdiff_t>(length));
        const SongContent content = checkSongContent(bytes.data(), bytes.size());
        if (length == song.size()) {
            EXPECT_EQ(content, SONG_CONTENT_WHOLE_SONG);
        }
    }
    EXPECT_EQ(checkSongContent(nullptr, 0), SONG_CONTENT_NOT_A_SONG);
}

}  // namespace
