/*
 * Loads files from the temporary directory and checks three results together: the return code, the
 * messages shown and the song pointer. A load that fails returns 1, shows one message and leaves
 * the pointer null; a load that succeeds returns 0, shows nothing and hands over a song that the
 * fixture releases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "song/song_file.h"
#include "tests/support/fixtures.h"
#include "tests/support/messages.h"

namespace {

// Each test loads into `loaded`, which it starts without a song; a failed
// load must leave it so.
class LoadSongFile : public testing::Test {
protected:
    // The message record is shared by the whole program, so messages from an earlier test would
    // otherwise be counted here.
    void SetUp() override { clearShownMessages(); }
    void TearDown() override { releaseSong(loaded); }
    Song* loaded = nullptr;
};

TEST_F(LoadSongFile, MissingFileShowsMessageAndFails) {
    EXPECT_EQ(loadSongFile(tempPath("does_not_exist.plk").c_str(), &loaded), 1);
    EXPECT_EQ(shownMessages(), std::vector<std::string>{"couldn't load file"});
    EXPECT_EQ(loaded, nullptr);
}

TEST_F(LoadSongFile, DirectoryCannotBeLoaded) {
    std::string dir = tempPath("a_directory");
    std::filesystem::create_directory(dir);
    EXPECT_EQ(loadSongFile(dir.c_str(), &loaded), 1);
    std::filesystem::remove(dir);
    EXPECT_EQ(shownMessages(), std::vector<std::string>{"couldn't load file"});
    EXPECT_EQ(loaded, nullptr);
}

// A file that opens but holds no bytes counts as success, unlike a missing one.
TEST_F(LoadSongFile, EmptyFileLoadsAnEmptySong) {
    TempFile file("empty.plk", "");
    EXPECT_EQ(loadSongFile(file.path.c_str(), &loaded), 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(samePattern(patternOfSong(*loaded), emptyPattern()));
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(LoadSongFile, PackedSongBecomesTheCurrentSong) {
    Pattern pattern = busyPattern(5);
    TempFile file("busy.plk", "some words first\n" + songText(pattern) + "\n");
    EXPECT_EQ(loadSongFile(file.path.c_str(), &loaded), 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(samePattern(patternOfSong(*loaded), pattern));
    EXPECT_EQ(loaded->speed, INITIAL_SPEED);
    EXPECT_TRUE(shownMessages().empty());
}

}  // namespace
