// What a seek costs in the GStreamer decoder: the player renders silently
// up to the target, so the cost grows with the distance from the start.
// Times seekPlayer itself and a flushing seek through a paused pipeline
// (filesrc ! plkdec ! fakesink, until it has prerolled again), both to the
// same position, on a dense song.
//
// usage: gstreamer_seek_benchmark SONG.plk [SECONDS (default 600)]
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output_format.h"
#include "engine/player.h"
#include "gstreamer/plk_plugin.h"

namespace {

// Odd, so that the median is one of the measured times.
constexpr int REPEATS = 5;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes its own copy, so the sort leaves the caller's order alone. Needs at least one value; with
// five, index 5 / 2 = 2 is the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each repeat needs a new player: seekPlayer renders forward from the current position, so a
// second seek to the same target would return at once. Play-once is off in a new player, so a
// target past the pattern's end is still rendered in full.
double timePlayerSeek(const std::string& content, uint64_t target) {
    std::vector<double> times;
    for (int i = 0; i < REPEATS; ++i) {
        Player* player = createPlayerFromBytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
        // Decoding the song, and filling the drum bank for the first player, stay outside the
        // measured time.
        const Clock::time_point start = Clock::now();
        seekPlayer(player, target);
        times.push_back(secondsSince(start));
        releasePlayer(player);
    }
    return median(times);
}

// Blocks until the pending state change completes; a failure or 60 seconds without completion
// gives false.
bool waitForPreroll(GstElement* pipeline) {
    return gst_element_get_state(pipeline, nullptr, nullptr, 60 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
}

double timePipelineSeek(const char* path, GstClockTime target) {
    std::vector<double> times;
    for (int i = 0; i < REPEATS; ++i) {
        gchar* description = g_strdup_printf("filesrc location=\"%s\" ! plkdec loops=0 ! fakesink", path);
        GstElement* pipeline = gst_parse_launch(description, nullptr);
        g_free(description);
        // Paused is enough to make the sink wait for a first buffer, and nothing plays on from
        // there.
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        if (!waitForPreroll(pipeline)) {
            std::fprintf(stderr, "gstreamer_seek_benchmark: the pipeline does not preroll\n");
            std::exit(1);
        }
        const Clock::time_point start = Clock::now();
        // The flush drops the prerolled buffer, so the pipeline has to preroll anew; the wait
        // below therefore lasts until a buffer from the target reaches the sink.
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH),
                                static_cast<gint64>(target));
        waitForPreroll(pipeline);
        times.push_back(secondsSince(start));
        // An element must be back in the NULL state before its last reference goes.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the argument count is checked, because it removes GStreamer's own options from
    // argv.
    gst_init(&argc, &argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: gstreamer_seek_benchmark SONG.plk [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 3 ? std::atof(argv[2]) : 600.0;
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    if (!file) {
        std::fprintf(stderr, "gstreamer_seek_benchmark: cannot read %s\n", argv[1]);
        return 1;
    }
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, PLK_PLUGIN_NAME, PLK_PLUGIN_DESCRIPTION,
                               plkPluginInit, "bench", PLK_PLUGIN_LICENSE, PLK_PLUGIN_PACKAGE, PLK_PLUGIN_PACKAGE,
                               PLK_PLUGIN_ORIGIN);
    // The same position in two units: 600 s is 26460000 samples here and 600 * GST_SECOND
    // nanoseconds for the pipeline.
    const uint64_t target = static_cast<uint64_t>(seconds * SAMPLE_RATE);
    const double player = timePlayerSeek(content.str(), target);
    const double pipeline = timePipelineSeek(argv[1], static_cast<GstClockTime>(seconds * GST_SECOND));
    std::printf("seek to %.0f s (%llu samples), median of %d:\n", seconds, static_cast<unsigned long long>(target),
                REPEATS);
    std::printf("  seekPlayer:                %8.1f ms (%.0f times faster than playing)\n", player * 1000,
                seconds / player);
    std::printf("  flushing seek in pipeline: %8.1f ms, until prerolled again\n", pipeline * 1000);
    return 0;
}
