// The audio/x-plk type finder in the typefind element, with GStreamer's own
// type finders beside it (text, HTML, WAV, MP3 and the rest compete as they
// do on a desktop), however the bytes arrive: from a file (read where the
// type finder asks), from a pipe (a stream of unknown length) and from a
// source that pushes one byte per buffer. Songs are found, with text of any
// length in front of them; nothing else is taken for one.
#include <fcntl.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "song/song_limits.h"
#include "tests/gstreamer/gst_test_setup.h"
#include "tests/gstreamer/gst_test_songs.h"
#include "tests/support/fixtures.h"

namespace {

constexpr GstClockTime GUARD = 60 * GST_SECOND;
const char PLK_TYPE[] = "audio/x-plk";

enum class Arrival { FILE_READ, PIPE, ONE_BYTE_BUFFERS };

const char* arrivalName(Arrival arrival) {
    switch (arrival) {
    case Arrival::FILE_READ:
        return "file";
    case Arrival::PIPE:
        return "pipe";
    default:
        return "one byte per buffer";
    }
}

std::string textBefore(size_t length) {
    static const std::string LETTER =
        "Hi! Here is the tune I made last night, have fun with it. The drums come in late.\n";
    std::string text;
    while (text.size() < length) text += LETTER;
    text.resize(length);
    return text;
}

// The media type the typefind element gives `content`, "" when none.
std::string typeFound(const std::string& content, Arrival arrival) {
    std::string source;
    std::string file;
    int pipeFds[2] = {-1, -1};
    switch (arrival) {
    case Arrival::FILE_READ: {
        file = tempPath("typefind.bin");
        FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
        source = "filesrc location=\"" + file + "\"";
        break;
    }
    case Arrival::PIPE:
        EXPECT_EQ(pipe(pipeFds), 0);
        source = "fdsrc fd=" + std::to_string(pipeFds[0]);
        break;
    case Arrival::ONE_BYTE_BUFFERS:
        source = "appsrc name=src format=bytes";
        break;
    }
    GError* error = nullptr;
    GstElement* pipeline =
        gst_parse_launch((source + " ! typefind name=typefind ! fakesink sync=false").c_str(), &error);
    if (pipeline == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return "";
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::thread writer;
    if (arrival == Arrival::PIPE) {
        writer = std::thread([&content, fd = pipeFds[1]] {
            size_t at = 0;
            while (at < content.size()) {
                const ssize_t n = write(fd, content.data() + at, content.size() - at);
                if (n <= 0) break;  // the pipeline stopped reading
                at += static_cast<size_t>(n);
            }
            close(fd);
        });
    } else if (arrival == Arrival::ONE_BYTE_BUFFERS) {
        GstElement* appsrc = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        for (char byte : content) {
            GstFlowReturn flow = GST_FLOW_OK;
            g_signal_emit_by_name(appsrc, "push-buffer", gst_buffer_new_memdup(&byte, 1), &flow);
            // Pushing GstBuffer through the signal keeps no reference of ours.
            if (flow != GST_FLOW_OK) break;
        }
        GstFlowReturn flow = GST_FLOW_OK;
        g_signal_emit_by_name(appsrc, "end-of-stream", &flow);
        gst_object_unref(appsrc);
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, GUARD, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_NE(message, nullptr) << "no end within the guard time, by " << arrivalName(arrival);
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    GstElement* typefind = gst_bin_get_by_name(GST_BIN(pipeline), "typefind");
    GstCaps* caps = nullptr;
    g_object_get(typefind, "caps", &caps, NULL);
    std::string type;
    if (caps != nullptr && !gst_caps_is_empty(caps)) type = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    if (caps != nullptr) gst_caps_unref(caps);
    gst_object_unref(typefind);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (arrival == Arrival::PIPE) {
        close(pipeFds[0]);  // a writer still going stops here
        writer.join();
    }
    if (!file.empty()) std::remove(file.c_str());
    return type;
}

const Arrival ARRIVALS[] = {Arrival::FILE_READ, Arrival::PIPE, Arrival::ONE_BYTE_BUFFERS};

TEST(PlkTypeFind, EverySongIsFoundHoweverItArrives) {
    for (const char* name : {"demo", "break", "clock_stop", "silent"}) {
        const std::string song = readFile(songFile(name));
        for (Arrival arrival : ARRIVALS) {
            EXPECT_EQ(typeFound(song, arrival), PLK_TYPE) << name << " by " << arrivalName(arrival);
        }
    }
}

// Text of every length up to 300 bytes and of a kilobyte before the song,
// however it arrives. A stream of unknown length is judged by GStreamer on
// its first 2 KiB (or its first buffer, when larger); longer text in front
// of a song is found where the type finder can read on: in a file, up to
// the file size limit.
TEST(PlkTypeFind, SongsAfterTextOfAnyLength) {
    const std::string song = readFile(songFile("break"));
    for (size_t length = 0; length <= 300; ++length) {
        for (Arrival arrival : ARRIVALS) {
            EXPECT_EQ(typeFound(textBefore(length) + song, arrival), PLK_TYPE)
                << length << " bytes of text, by " << arrivalName(arrival);
        }
    }
    for (Arrival arrival : ARRIVALS) {
        EXPECT_EQ(typeFound(textBefore(1024) + song, arrival), PLK_TYPE) << "1 KiB of text, by " << arrivalName(arrival);
    }
    for (size_t length : {size_t(4096), size_t(16384), size_t(300000), SONG_FILE_SIZE_LIMIT - song.size()}) {
        EXPECT_EQ(typeFound(textBefore(length) + song, Arrival::FILE_READ), PLK_TYPE) << length << " bytes of text";
    }
}

std::string randomBytes(unsigned seed, size_t size) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(rng());
    return bytes;
}

// MPEG-1 layer III frames (128 kbit/s, 44.1 kHz) of silence-like data.
std::string mp3Frames(int count) {
    const size_t frameSize = 144 * 128000 / 44100;
    std::string frames;
    for (int i = 0; i < count; ++i) {
        std::string frame(frameSize, '\0');
        frame[0] = '\xFF';
        frame[1] = '\xFB';
        frame[2] = '\x90';
        frame[3] = '\x64';
        frames += frame;
    }
    return frames;
}

TEST(PlkTypeFind, NothingElseIsTaken) {
    const std::string wav = tempPath("typefind.wav");
    std::string errors;
    ASSERT_TRUE(run({std::string(PLK_TOOL), "render", songFile("break"), wav}, &errors)) << errors;
    std::string base64Text = "eNo";
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::mt19937 rng(11);
    while (base64Text.size() < 3000) base64Text += ALPHABET[rng() % 64];
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"a song's text", readFile(std::string(PLK_EXAMPLES) + "/demo.txt")},
        {"a letter", textBefore(5000)},
        {"HTML", "<!DOCTYPE html>\n<html><head><title>Songs</title></head><body><p>" + textBefore(3000) +
                     "</p></body></html>\n"},
        {"WAV", readFile(wav)},
        {"MP3", mp3Frames(40)},
        {"random bytes", randomBytes(1, 1000)},
        {"more random bytes", randomBytes(2, 5000)},
        {"base64 after a chance marker", base64Text},
    };
    std::remove(wav.c_str());
    // Past 2 KiB GStreamer runs every type finder again on each new buffer
    // until one says something: larger files of bytes nobody knows are
    // tried by file and pipe only.
    EXPECT_NE(typeFound(randomBytes(3, 70000), Arrival::FILE_READ), PLK_TYPE);
    EXPECT_NE(typeFound(randomBytes(3, 70000), Arrival::PIPE), PLK_TYPE);
    for (const auto& c : cases) {
        for (Arrival arrival : ARRIVALS) {
            EXPECT_NE(typeFound(c.content, arrival), PLK_TYPE) << c.name << " by " << arrivalName(arrival);
        }
    }
}

class GstEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // A pipe whose reader has gone is an error of write(), not a signal.
        std::signal(SIGPIPE, SIG_IGN);
        initGstreamerForTests({"coreelements", "app", "typefindfunctions"});
    }
};

const testing::Environment* const gstEnvironment = testing::AddGlobalTestEnvironment(new GstEnvironment);

}  // namespace
