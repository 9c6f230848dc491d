// The settings file's path from the player's directory, and how a stored
// value reads.
#include "host/settings_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Both calls work on one buffer: the first leaves the directory and returns its length, the second
// appends the file name at that length. The directory is copied out in between, because the append
// overwrites its terminator.
std::string settingsPath(const std::string& directory, std::string* pluginsDirectory) {
    // Eight bytes of 0x7F stand behind the SETTINGS_PATH_SIZE bytes a path may fill, so a write
    // just past the end shows up as a changed byte.
    std::vector<char> path(SETTINGS_PATH_SIZE + 8, '\x7F');
    const size_t length = buildPluginsDirectory(directory.c_str(), path.data());
    *pluginsDirectory = path.data();
    // size() counts up to the terminator, so the returned length must leave the terminator out.
    EXPECT_EQ(length, pluginsDirectory->size());
    appendSettingsFileName(path.data(), length);
    for (size_t i = SETTINGS_PATH_SIZE; i < path.size(); ++i) {
        EXPECT_EQ(path[i], '\x7F');
    }
    return path.data();
}

TEST(SettingsPath, IsThePluginsFolderOfTheHostDirectory) {
    std::string plugins;
    EXPECT_EQ(settingsPath("C:\\Player", &plugins), "C:\\Player\\Plugins\\plugin.ini");
    EXPECT_EQ(plugins, "C:\\Player\\Plugins");
}

TEST(SettingsPath, UsesAtMost227CharactersOfTheDirectory) {
    std::string plugins;
    const std::string longest = settingsPath(std::string(300, 'd'), &plugins);
    EXPECT_EQ(longest, std::string(227, 'd') + "\\Plugins\\plugin.ini");
    // 227 directory characters, 8 of \Plugins and 11 of \plugin.ini make 246; the last 73 of the
    // 300 are dropped.
    EXPECT_EQ(longest.size(), 246u);
    EXPECT_EQ(settingsPath(std::string(227, 'e'), &plugins), std::string(227, 'e') + "\\Plugins\\plugin.ini");
}

struct DecimalCase {
    const char* text;
    int32_t value;
};

class DecimalTable : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTable, TakesTheLeadingSignAndDigits) {
    EXPECT_EQ(parseLeadingDecimal(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// -2147483648 has no positive counterpart in int32_t, so gathering the digits as a positive
// int32_t and negating at the end would overflow on it.
INSTANTIATE_TEST_SUITE_P(Values, DecimalTable,
                         testing::Values(DecimalCase{"0", 0}, DecimalCase{"1", 1}, DecimalCase{"2", 2},
                                         // What three characters of a stored 1234 give.
                                         DecimalCase{"123", 123}, DecimalCase{"-5", -5}, DecimalCase{"+7", 7},
                                         DecimalCase{"12x", 12}, DecimalCase{"x1", 0}, DecimalCase{"", 0},
                                         DecimalCase{"-", 0}, DecimalCase{" 1", 0}, DecimalCase{"007", 7},
                                         DecimalCase{"2147483647", 2147483647},
                                         DecimalCase{"-2147483648", INT32_MIN},
                                         // Beyond the 32-bit range: no overflow, the nearest end.
                                         DecimalCase{"99999999999", INT32_MAX},
                                         DecimalCase{"-99999999999", INT32_MIN}));

}  // namespace
