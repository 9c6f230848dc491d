// Playlist titles, GetFileInfo's answer and the last file name.
#include "host/titles.h"
#include "song/song_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buffer has eight spare bytes past the capacity that formatTitle is told of, all filled with
// 0x7F, so a write beyond the limit shows up as a changed byte. The return copies up to the first
// zero byte and so relies on formatTitle having ended the text; the filler holds no zero that
// could stand in for the terminator.
std::string titleOf(const std::string& name, size_t capacity = 2048) {
    std::vector<char> buffer(capacity + 8, '\x7F');
    formatTitle(name.c_str(), buffer.data(), capacity);
    for (size_t i = capacity; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], '\x7F') << "written past the buffer at " << i;
    }
    return buffer.data();
}

struct TitleCase {
    const char* name;
    const char* title;
};

class TitleTable : public testing::TestWithParam<TitleCase> {};

// The title starts after the last backslash before the first ".plk": in "C:\a.plk\tune.plk" that
// is the one in the folder name, so "a.plk\tune.plk" is shown. With no ".plk" at all, the last
// backslash of the whole path decides.
TEST_P(TitleTable, ShowsTheFileNameFromTheFirstExtension) {
    EXPECT_EQ(titleOf(GetParam().name), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TitleTable,
    testing::Values(TitleCase{"C:\\music\\demo.plk", "plonkbox 2 song - demo.plk"},
                    TitleCase{"C:\\a.plk\\tune.plk", "plonkbox 2 song - a.plk\\tune.plk"},
                    TitleCase{"C:\\x.plk.bak", "plonkbox 2 song - x.plk.bak"},
                    TitleCase{"demo.plk", "plonkbox 2 song - demo.plk"},
                    // "/" is no separator, and the search is case-sensitive.
                    TitleCase{"C:/songs/demo.plk", "plonkbox 2 song - C:/songs/demo.plk"},
                    TitleCase{"C:\\music\\DEMO.PLK", "plonkbox 2 song - DEMO.PLK"},
                    TitleCase{"C:\\music\\notes.txt", "plonkbox 2 song - notes.txt"},
                    TitleCase{"plain", "plonkbox 2 song - plain"},
                    TitleCase{"C:\\dir\\", "plonkbox 2 song - "},
                    TitleCase{"", "plonkbox 2 song - "}));

// Of 2048 bytes one goes to the terminator and 18 to the prefix, which leaves 2029 for the name;
// the 3000 letters fill them and the extension is lost.
TEST(Title, IsCutToTheBufferWithItsTerminator) {
    const std::string name = "C:\\" + std::string(3000, 'n') + ".plk";
    const std::string title = titleOf(name);
    EXPECT_EQ(title.size(), 2047u);
    EXPECT_EQ(title.substr(0, 18), "plonkbox 2 song - ");
    EXPECT_EQ(title.substr(18), std::string(2047 - 18, 'n'));
}

// Nine bytes hold the eight letters of "plonkbox" and the terminator; one byte holds the
// terminator alone.
TEST(Title, FitsEvenWhereThePrefixDoesNot) {
    EXPECT_EQ(titleOf("x.plk", 9), "plonkbox");
    EXPECT_EQ(titleOf("x.plk", 1), "");
}

TEST(LastFileName, KeepsAtMost259Characters) {
    rememberFileName("C:\\music\\demo.plk");
    EXPECT_STREQ(lastFileName(), "C:\\music\\demo.plk");
    const std::string longPath(400, 'p');
    rememberFileName(longPath.c_str());
    EXPECT_EQ(std::string(lastFileName()), std::string(259, 'p'));
    // An empty name replaces the stored one, and leaves nothing behind for later tests, since the
    // name outlives each call.
    rememberFileName("");
    EXPECT_STREQ(lastFileName(), "");
}

// GetFileInfo as the player calls it: with a path, with an empty or no path
// (the last played file), and without a title buffer or a length.
TEST(DescribeFile, NamesTheGivenFileOrTheLastPlayed) {
    rememberFileName("C:\\music\\last.plk");
    struct Case {
        const char* file;
        const char* title;
    };
    for (const Case& c : {Case{"C:\\songs\\given.plk", "plonkbox 2 song - given.plk"},
                          Case{"", "plonkbox 2 song - last.plk"}, Case{nullptr, "plonkbox 2 song - last.plk"}}) {
        std::vector<char> title(2048 + 8, '\x7F');
        // A value no answer uses, so the check below proves that the length was written.
        int length = 12345;
        describeFile(c.file, title.data(), 2048, &length);
        EXPECT_STREQ(title.data(), c.title) << (c.file != nullptr ? c.file : "(null)");
        EXPECT_EQ(length, UNKNOWN_LENGTH);
        EXPECT_EQ(title[2048], '\x7F');
    }
    int length = 0;
    describeFile("C:\\x.plk", nullptr, 2048, &length);
    EXPECT_EQ(length, -1000);
    std::vector<char> title(16, '\x7F');
    describeFile("C:\\x.plk", title.data(), 9, nullptr);
    EXPECT_STREQ(title.data(), "plonkbox");
    EXPECT_EQ(title[9], '\x7F');
    rememberFileName("");
}

}  // namespace
