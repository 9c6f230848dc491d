/*
 * Checks how the settings path grows out of the player's directory and how the last file name is
 * kept. settingsPath runs the two path functions in their required order on one guarded buffer and
 * hands back both results, so the tests compare whole strings. The file name test works on state
 * that outlives each call and replaces it three times.
 */
#include "host/settings_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/last_file_name.h"

namespace {

std::string settingsPath(const std::string& directory, std::string* pluginsDirectory) {
    std::vector<char> path(SETTINGS_PATH_SIZE + 8, '\x7F');
    const size_t length = buildPluginsDirectory(directory.c_str(), path.data());
    *pluginsDirectory = path.data();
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
    EXPECT_EQ(longest.size(), 246u);
    EXPECT_EQ(settingsPath(std::string(227, 'e'), &plugins), std::string(227, 'e') + "\\Plugins\\plugin.ini");
}

TEST(LastFileName, KeepsAtMost259Characters) {
    rememberFileName("C:\\music\\demo.plk");
    EXPECT_STREQ(lastFileName, "C:\\music\\demo.plk");
    const std::string longPath(400, 'p');
    rememberFileName(longPath.c_str());
    EXPECT_EQ(std::string(lastFileName), std::string(259, 'p'));
    // An empty name after the long one shows that the old name is cleared, and leaves none behind
    // for later tests.
    rememberFileName("");
    EXPECT_STREQ(lastFileName, "");
}

}  // namespace
