// File names from URIs, and titles through the plug-in's own title rule.
#include "gstreamer/plk_stream_name.h"

#include <glib.h>

#include <vector>

#include "host/titles.h"

std::string plkNameFromUri(const char* uri) {
    if (uri == nullptr) return std::string();
    std::string name;
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    if (path != nullptr) {
        name = path;
    } else {
        gchar* unescaped = g_uri_unescape_string(uri, nullptr);
        name = unescaped != nullptr ? unescaped : uri;
        g_free(unescaped);
    }
    g_free(path);
    return name;
}

std::string plkTitleOf(const std::string& name) {
    // The plug-in's rule knows only "\" as a separator (its paths are
    // Windows paths), so it is given the file's own name.
    const size_t slash = name.rfind('/');
    const std::string fileName = slash == std::string::npos ? name : name.substr(slash + 1);
    constexpr size_t PREFIX_ROOM = 32;
    std::vector<char> title(fileName.size() + PREFIX_ROOM);
    formatTitle(fileName.c_str(), title.data(), title.size());
    return std::string(title.data());
}
