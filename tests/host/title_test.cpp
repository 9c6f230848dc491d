/*
 * Checks the text formatTitle writes for a file name: a fixed prefix, then the name without its
 * leading folders, cut to the capacity given. Each check goes through titleOf, which sets guard
 * bytes behind that capacity and returns what stands before the terminator.
 */
#include "host/title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

TEST(Title, IsCutToTheBufferWithItsTerminator) {
    const std::string name = "C:\\" + std::string(3000, 'n') + ".plk";
    const std::string title = titleOf(name);
    EXPECT_EQ(title.size(), 2047u);
    EXPECT_EQ(title.substr(0, 18), "plonkbox 2 song - ");
    // The prefix takes 18 of the 2047 characters, so 2029 of the 3000 n remain and the extension
    // is lost.
    EXPECT_EQ(title.substr(18), std::string(2047 - 18, 'n'));
}

TEST(Title, FitsEvenWhereThePrefixDoesNot) {
    EXPECT_EQ(titleOf("x.plk", 9), "plonkbox");
    EXPECT_EQ(titleOf("x.plk", 1), "");
}

}  // namespace
