// plkdec in a real pipeline (filesrc ! plkdec ! fakesink) under every
// sequence of state changes, with seeks, queries and property changes from
// other threads at the same time: nothing may touch a released player, no
// call may hang, and the pipeline still plays to its end afterwards. Far
// seeks return at once, and a state change to NULL during one too.
//
// Built for the sanitizers (AddressSanitizer and ThreadSanitizer runs):
// the faults this looks for show only there, or as rare crashes.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/gstreamer/gst_test_setup.h"
#include "tests/gstreamer/gst_test_songs.h"

namespace {

constexpr int STATE_CHANGES = 3000;
// Hang guards, far above what the calls take.
constexpr gint64 PROMPT = G_TIME_SPAN_SECOND;
constexpr GstClockTime RUN_TO_END_GUARD = 120 * GST_SECOND;

struct Pipeline {
    GstElement* pipeline;
    GstElement* decoder;

    explicit Pipeline(const std::string& song) {
        const std::string description =
            "filesrc location=\"" + song + "\" ! plkdec name=decoder ! fakesink sync=false";
        GError* error = nullptr;
        pipeline = gst_parse_launch(description.c_str(), &error);
        EXPECT_NE(pipeline, nullptr) << (error != nullptr ? error->message : "");
        if (error != nullptr) g_error_free(error);
        decoder = gst_bin_get_by_name(GST_BIN(pipeline), "decoder");
    }
    ~Pipeline() {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(decoder);
        gst_object_unref(pipeline);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    bool seek(GstSeekType startType, gint64 start, GstSeekType stopType = GST_SEEK_TYPE_NONE, gint64 stop = -1) {
        return gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, startType, start, stopType,
                                stop);
    }

    // Drops what the bus holds, so that it does not grow during a storm.
    void drainBus() {
        GstBus* bus = gst_element_get_bus(pipeline);
        while (GstMessage* message = gst_bus_pop(bus)) gst_message_unref(message);
        gst_object_unref(bus);
    }

    // Plays to the end: EOS, or the error that came instead.
    std::string runToEnd() {
        drainBus();
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, RUN_TO_END_GUARD, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        std::string result = "no end within the guard time";
        if (message != nullptr) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                result = "EOS";
            } else {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                result = error->message;
                g_error_free(error);
            }
            gst_message_unref(message);
        }
        return result;
    }
};

gint64 microsecondsSince(gint64 start) {
    return g_get_monotonic_time() - start;
}

// Seeks of every kind, some refused, from another thread until told to stop.
void seekStorm(Pipeline* p, const std::atomic<bool>* stop, unsigned seed) {
    std::mt19937 rng(seed);
    const gint64 second = static_cast<gint64>(GST_SECOND);
    while (!*stop) {
        switch (rng() % 6) {
        case 0:
            p->seek(GST_SEEK_TYPE_SET, static_cast<gint64>(rng() % 20) * second / 4);
            break;
        case 1:  // far: the task goes there in steps
            p->seek(GST_SEEK_TYPE_SET, static_cast<gint64>(rng() % 24) * 3600 * second);
            break;
        case 2:  // with a stop
            p->seek(GST_SEEK_TYPE_SET, second, GST_SEEK_TYPE_SET, 2 * second);
            break;
        case 3:  // refused when the end is not known
            p->seek(GST_SEEK_TYPE_END, -second);
            break;
        case 4:  // refused
            p->seek(GST_SEEK_TYPE_SET, 3 * second, GST_SEEK_TYPE_SET, second);
            break;
        default: {
            gint64 value;
            gst_element_query_position(p->pipeline, GST_FORMAT_TIME, &value);
            gst_element_query_duration(p->pipeline, GST_FORMAT_TIME, &value);
            break;
        }
        }
        g_usleep(rng() % 2000);
    }
}

// "loops" and "mute" changed from another thread until told to stop.
void propertyStorm(Pipeline* p, const std::atomic<bool>* stop, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* const MUTES[] = {"A,Drums", "bass+b", "", "drums"};
    while (!*stop) {
        if (rng() % 2 == 0) {
            g_object_set(p->decoder, "loops", static_cast<guint>(rng() % 4), NULL);
        } else {
            gst_util_set_object_arg(G_OBJECT(p->decoder), "mute", MUTES[rng() % 4]);
        }
        g_usleep(rng() % 3000);
    }
}

TEST(PlkDecStorm, StateChangesWithSeeksAndPropertiesFromOtherThreads) {
    Pipeline p(songFile("break"));
    ASSERT_NE(p.pipeline, nullptr);
    std::atomic<bool> stop{false};
    std::thread seeker(seekStorm, &p, &stop, 1u);
    std::thread setter(propertyStorm, &p, &stop, 2u);
    std::mt19937 rng(3);
    static const GstState STATES[] = {GST_STATE_NULL, GST_STATE_READY, GST_STATE_PAUSED, GST_STATE_PLAYING};
    gint64 slowest = 0;
    for (int i = 0; i < STATE_CHANGES; ++i) {
        const GstState state = STATES[rng() % 4];
        const gint64 start = g_get_monotonic_time();
        gst_element_set_state(p.pipeline, state);
        slowest = std::max(slowest, microsecondsSince(start));
        // Now and then the change is let complete, so that the song starts
        // and plays for a while before the next one.
        if (rng() % 4 == 0) gst_element_get_state(p.pipeline, nullptr, nullptr, (rng() % 20) * GST_MSECOND);
        if (rng() % 8 == 0) g_usleep(rng() % 5000);
        if (i % 64 == 0) p.drainBus();
    }
    stop = true;
    seeker.join();
    setter.join();
    std::printf("%d state changes, the slowest took %.1f ms\n", STATE_CHANGES, slowest / 1000.0);
    EXPECT_LT(slowest, PROMPT);

    // Whatever the storm left, a stopped pipeline plays the song once more.
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    g_object_set(p.decoder, "loops", 1u, "mute", 0u, NULL);
    EXPECT_EQ(p.runToEnd(), "EOS");
}

// A seek far into an endless stream returns at once; the task goes there.
// Another seek, a query and a state change to NULL during the way there
// are not held up by it either.
TEST(PlkDecStorm, FarSeeksNeverHoldTheCaller) {
    Pipeline p(songFile("demo"));
    ASSERT_NE(p.pipeline, nullptr);
    g_object_set(p.decoder, "loops", 0u, NULL);
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    ASSERT_EQ(gst_element_get_state(p.pipeline, nullptr, nullptr, RUN_TO_END_GUARD), GST_STATE_CHANGE_SUCCESS);
    const gint64 hour = 3600 * static_cast<gint64>(GST_SECOND);
    struct Step {
        const char* what;
        gint64 took;
    };
    std::vector<Step> steps;
    gint64 start = g_get_monotonic_time();
    // A day of audio, the furthest a seek may go.
    EXPECT_TRUE(p.seek(GST_SEEK_TYPE_SET, 24 * hour));
    steps.push_back({"seek to 24 h", microsecondsSince(start)});

    start = g_get_monotonic_time();
    EXPECT_TRUE(p.seek(GST_SEEK_TYPE_SET, 20 * hour));
    steps.push_back({"seek to 20 h on the way there", microsecondsSince(start)});

    start = g_get_monotonic_time();
    gint64 position = -1;
    GstPad* src = gst_element_get_static_pad(p.decoder, "src");
    EXPECT_TRUE(gst_pad_query_position(src, GST_FORMAT_TIME, &position));
    gst_object_unref(src);
    EXPECT_EQ(position, 20 * hour);
    steps.push_back({"position query", microsecondsSince(start)});

    start = g_get_monotonic_time();
    EXPECT_EQ(gst_element_set_state(p.pipeline, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    steps.push_back({"state change to NULL", microsecondsSince(start)});
    for (const Step& step : steps) {
        std::printf("%s: %.1f ms\n", step.what, step.took / 1000.0);
        EXPECT_LT(step.took, PROMPT) << step.what;
    }
}

class GstEnvironment : public testing::Environment {
public:
    void SetUp() override { initGstreamerForTests({"coreelements"}); }
};

const testing::Environment* const gstEnvironment = testing::AddGlobalTestEnvironment(new GstEnvironment);

}  // namespace
