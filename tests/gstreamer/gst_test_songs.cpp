// Songs for the GStreamer tests: see gst_test_songs.h.
#include "tests/gstreamer/gst_test_songs.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/fixtures.h"

// Runs a program; its standard error on failure.
bool run(const std::vector<std::string>& command, std::string* errors) {
    // The array borrows the strings of `command`, which must outlive the call, and ends in a null
    // pointer as GLib requires. The cast only satisfies GLib's non-const signature.
    std::vector<gchar*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<gchar*>(arg.c_str()));
    argv.push_back(nullptr);
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gboolean started = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                                          nullptr, nullptr, &err, &status, &error);
    // A program that could not be started has no standard error, so GLib's own message takes its
    // place.
    if (!started) {
        *errors = error->message;
        g_error_free(error);
        return false;
    }
    *errors = err != nullptr ? err : "";
    g_free(err);
    // True only for a normal exit with status 0; `errors` holds the standard error text either
    // way.
    return g_spawn_check_wait_status(status, nullptr);
}

// A file that cannot be opened gives an empty string, not a failure.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The samples of a WAV file's data chunk.
std::vector<int16_t> wavSamples(const std::string& wav) {
    // The chunks start after the 12 bytes of the RIFF header.
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        // The size is little-endian. Bytes go through uint8_t so that one above 127 is not
        // sign-extended over the others.
        const uint32_t size = static_cast<uint8_t>(wav[at + 4]) | static_cast<uint8_t>(wav[at + 5]) << 8 |
                              static_cast<uint8_t>(wav[at + 6]) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 7])) << 24;
        if (wav.compare(at, 4, "data") == 0) {
            // A size larger than the file is cut to the bytes present: 1000 claimed with 600 left
            // gives 300 samples.
            std::vector<int16_t> samples(std::min<size_t>(size, wav.size() - at - 8) / 2);
            std::memcpy(samples.data(), wav.data() + at + 8, samples.size() * 2);
            return samples;
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk";
    return {};
}

// `plk render SONG OUT.wav ARGS...`, as samples; memoised, the renders are
// used by several tests.
const std::vector<int16_t>& plkRender(const std::string& song, const std::vector<std::string>& args) {
    // References returned from here stay valid while later renders are added, since std::map does
    // not move its elements.
    static std::map<std::string, std::vector<int16_t>> renders;
    std::string key = song;
    for (const std::string& arg : args) key += " " + arg;
    auto found = renders.find(key);
    if (found != renders.end()) return found->second;
    const std::string out = tempPath("render.wav");
    std::vector<std::string> command{std::string(PLK_TOOL), "render", song, out};
    command.insert(command.end(), args.begin(), args.end());
    std::string errors;
    EXPECT_TRUE(run(command, &errors)) << key << ": " << errors;
    std::vector<int16_t> samples = wavSamples(readFile(out));
    std::remove(out.c_str());
    return renders.emplace(key, std::move(samples)).first->second;
}

// The song files of the tests, packed from their texts once.
std::string songFile(const std::string& name) {
    static std::map<std::string, std::string> files;
    auto found = files.find(name);
    if (found != files.end()) return found->second;
    const std::string text = name == "demo" ? std::string(PLK_EXAMPLES) + "/demo.txt"
                                            : std::string(PLK_SONGS) + "/" + name + ".txt";
    // The packed file is left in place, as later callers get the same path.
    const std::string file = tempPath(name + ".plk");
    std::string errors;
    EXPECT_TRUE(run({std::string(PLK_TOOL), "pack", text, "-o", file}, &errors)) << errors;
    return files.emplace(name, file).first->second;
}

