#pragma once
// The name a song stream goes by: where it comes from, for error messages,
// and its title as the plug-in shows it in the playlist
// ("plonkbox 2 song - demo.plk", or "plonkbox 2 song" alone for a stream
// with no file name, such as a pipe).
//
// Pure functions; any thread. Any text is safe, null included.
#include <string>

// The local path of a file:// URI, or the URI itself, unescaped, for any
// other; "" for no URI.
std::string plkNameFromUri(const char* uri);

// "plonkbox 2 song - " and the file's own name, the last component of the
// URI's path, shown from where the plug-in would show it; "plonkbox 2 song"
// when the URI names no file (fd://0, a path ending in "/", no URI).
std::string plkTitleFromUri(const char* uri);
