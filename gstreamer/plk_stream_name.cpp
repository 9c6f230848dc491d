// File names from URIs, and titles through the plug-in's own title rule.
#include "gstreamer/plk_stream_name.h"

#include <glib.h>

#include <vector>

#include "song/song_title.h"

namespace {

// The last component of a URI's path, decoded; "" when it has none.
std::string fileNameOf(const char* uri) {
    std::string path;
    if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
        path = g_uri_get_path(parsed);
        g_uri_unref(parsed);
    } else {
        gchar* unescaped = g_uri_unescape_string(uri, nullptr);
        path = unescaped != nullptr ? unescaped : uri;
        g_free(unescaped);
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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

std::string plkTitleFromUri(const char* uri) {
    // The plug-in's rule knows only "\" as a separator (its paths are
    // Windows paths), so it is given the file's own name.
    const std::string fileName = uri != nullptr ? fileNameOf(uri) : std::string();
    constexpr size_t PREFIX_ROOM = 32;
    std::vector<char> formatted(fileName.size() + PREFIX_ROOM);
    formatTitle(fileName.c_str(), formatted.data(), formatted.size());
    std::string title(formatted.data());
    // With no name the rule's " - " would lead to nothing.
    constexpr char SEPARATOR[] = " - ";
    const size_t separator = sizeof SEPARATOR - 1;
    if (fileName.empty() && title.size() >= separator && title.compare(title.size() - separator, separator, SEPARATOR) == 0) {
        title.resize(title.size() - separator);
    }
    return title;
}
