#pragma once
// The name a song stream goes by: the file it comes from, for error
// messages, and its title as the plug-in shows it in the playlist
// ("plonkbox 2 song - demo.plk").
//
// Pure functions; any thread. Any text is safe.
#include <string>

// The local path of a file:// URI, or the URI itself, unescaped, for any
// other; "" for a URI that cannot be read.
std::string plkNameFromUri(const char* uri);

// "plonkbox 2 song - " and the file's own name: the last "/" component of
// `name`, shown from where the plug-in would show it.
std::string plkTitleOf(const std::string& name);
