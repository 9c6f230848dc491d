// plkdec in-process, through GstHarness: the stream it makes (caps,
// segment, timestamps, EOS), its samples against `plk render`, its queries,
// seeks, properties and refusals, and two decoders at once.
//
// The plug-in is registered statically from the same code as libgstplk.so,
// so that this program runs under the sanitizers (a sanitized plug-in file
// could only be loaded by a sanitized gst-launch).
//
// Songs are packed and rendered by the plk program (gst_test_songs.h).
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/output_format.h"
#include "engine/song_length.h"
#include "gstreamer/plk_decoder.h"
#include "song/song_codec.h"
#include "tests/gstreamer/gst_test_setup.h"
#include "tests/gstreamer/gst_test_songs.h"
#include "tests/support/fixtures.h"

namespace {

// Feeds packed songs to a plkdec element in a GstHarness and checks what comes out of it. A
// Decoder pushes the file in; collectOutput drains the harness's queues on the calling thread,
// handing events to takeEvent and buffers to takeBuffer, which gather them in an Output. Tests
// compare its samples with plkRender and its lengths with passesOf, which decodes the same file
// and asks song_length. Loops and blocking push mode are set before the song is fed when they must
// hold from its first buffer. An Output expects one unbroken run of samples, so a test takes a new
// one after each accepted seek.
SongLength passesOf(const std::string& file, uint64_t passes) {
    const std::string content = readFile(file);
    Song* song = decodeSong(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    const SongLength length = lengthOfPasses(*song, passes, uint64_t(1) << 40);
    releaseSong(song);
    return length;
}

// Rounds down: sample 1 is at 22675 ns, not 22675.7. A seek to a time takes the first sample at or
// after it, so a time made here leads back to the same sample.
GstClockTime sampleTime(uint64_t sample) {
    return gst_util_uint64_scale_int(sample, GST_SECOND, SAMPLE_RATE);
}

// --- running the decoder --------------------------------------------------------

enum : guint { MUTE_A = 1, MUTE_B = 2, MUTE_BASS = 4, MUTE_DRUMS = 8 };

// What came out of the decoder, checked on the way: buffers in order, each
// stamped with its sample offset, time and duration.
struct Output {
    std::vector<int16_t> samples;
    // UINT64_MAX means that no buffer has come yet; after a seek the first buffer sets it to the
    // sample the stream starts from.
    uint64_t firstOffset = UINT64_MAX;
    // Copies, as a parsed segment belongs to its event and goes with it.
    std::vector<GstSegment> segments;
    // Each entry of caps and tags holds a reference taken in takeEvent and dropped by the
    // destructor, which is why an Output is handed around by pointer.
    std::vector<GstCaps*> caps;
    std::vector<GstTagList*> tags;
    int flushStops = 0;
    bool eos = false;
    // Turns false at the first wrongly stamped buffer and stays so; takeBuffer then reports no
    // more of them, so one slip does not give a failure for each later buffer.
    bool stampsGood = true;

    ~Output() {
        for (GstCaps* c : caps) gst_caps_unref(c);
        for (GstTagList* t : tags) gst_tag_list_unref(t);
    }
};

// Takes over the caller's reference to the event and drops it at the end, whatever the type.
void takeEvent(GstEvent* event, Output* out) {
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
        GstCaps* caps;
        gst_event_parse_caps(event, &caps);
        // Parsing only lends the caps, so they need a reference of their own to outlive the event;
        // the tag list below is the same.
        out->caps.push_back(gst_caps_ref(caps));
        break;
    }
    case GST_EVENT_SEGMENT: {
        const GstSegment* segment;
        gst_event_parse_segment(event, &segment);
        out->segments.push_back(*segment);
        break;
    }
    case GST_EVENT_TAG: {
        GstTagList* tags;
        gst_event_parse_tag(event, &tags);
        out->tags.push_back(gst_tag_list_ref(tags));
        break;
    }
    case GST_EVENT_FLUSH_STOP:
        out->flushStops += 1;
        break;
    case GST_EVENT_EOS:
        out->eos = true;
        break;
    default:
        break;
    }
    gst_event_unref(event);
}

void takeBuffer(GstBuffer* buffer, Output* out) {
    const uint64_t offset = GST_BUFFER_OFFSET(buffer);
    // The output is mono, so offsets count samples directly: with a first offset of 12345 and 4096
    // samples taken, the next buffer must start at 16441. The first buffer has nothing before it
    // and may start anywhere; the tests check where.
    const uint64_t expected = out->firstOffset == UINT64_MAX ? offset : out->firstOffset + out->samples.size();
    if (out->firstOffset == UINT64_MAX) out->firstOffset = offset;
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    // Two bytes to a sample; an odd size would lose its last byte here and is caught by the check
    // below.
    const size_t count = map.size / 2;
    const size_t before = out->samples.size();
    out->samples.resize(before + count);
    std::memcpy(out->samples.data() + before, map.data, count * 2);
    gst_buffer_unmap(buffer, &map);
    // The duration is the difference of two rounded times, not a rounded length, so that each
    // buffer ends exactly where the next begins: sample 0 lasts 22675 ns and sample 1 lasts 45351
    // - 22675 = 22676 ns.
    const bool good = map.size % 2 == 0 && count > 0 && offset == expected &&
                      GST_BUFFER_OFFSET_END(buffer) == offset + count && GST_BUFFER_PTS(buffer) == sampleTime(offset) &&
                      GST_BUFFER_DURATION(buffer) == sampleTime(offset + count) - sampleTime(offset);
    if (!good && out->stampsGood) {
        ADD_FAILURE() << "buffer at sample " << offset << " (expected " << expected << "), " << count
                      << " samples, pts " << GST_BUFFER_PTS(buffer) << ", duration " << GST_BUFFER_DURATION(buffer)
                      << ", offset end " << GST_BUFFER_OFFSET_END(buffer);
        out->stampsGood = false;
    }
    gst_buffer_unref(buffer);
}

// Takes everything the decoder sends up to its EOS (or until `samples`
// samples have come, when given). The EOS event follows the last buffer, so
// once it is seen every buffer is queued. An error on the bus ends it.
void collectOutput(GstHarness* h, GstBus* bus, Output* out, size_t samples = SIZE_MAX) {
    // The decoder sends from a thread of its own, so the queues are polled; the deadline turns a
    // stream that never ends into a failure instead of a hang.
    const gint64 deadline = g_get_monotonic_time() + 120 * G_TIME_SPAN_SECOND;
    while (g_get_monotonic_time() < deadline) {
        // Looked at before the queues, because a decoder that has failed may send no EOS. The
        // error is taken off the bus here, so a later Decoder::error() does not see it.
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            ADD_FAILURE() << "error from the decoder: " << error->message;
            g_error_free(error);
            gst_message_unref(message);
            return;
        }
        bool any = false;
        // Events are taken before buffers in each round, so their order relative to one another is
        // not kept in the Output.
        while (GstEvent* event = gst_harness_try_pull_event(h)) {
            takeEvent(event, out);
            any = true;
        }
        while (GstBuffer* buffer = gst_harness_try_pull(h)) {
            takeBuffer(buffer, out);
            any = true;
            // The count is the total in `out`, not what this call adds: collecting to 10000 and
            // then to 40000 adds about 30000. Buffers are taken whole, so the total may pass the
            // figure.
            if (out->samples.size() >= samples) return;
        }
        // After the EOS one more round must find both queues empty before the output counts as
        // complete.
        if (out->eos && !any) return;
        if (!any) g_usleep(200);
    }
    ADD_FAILURE() << "no EOS within two minutes";
}

// The harness's source pad answers URI queries with `uri`, as filesrc does.
gboolean answerUri(GstPad* pad, GstObject* parent, GstQuery* query) {
    // Only URI queries are answered here; the others go on to the function the harness had
    // installed, which was kept on the pad by answerUriQueries.
    if (GST_QUERY_TYPE(query) == GST_QUERY_URI) {
        gst_query_set_uri(query, static_cast<const gchar*>(g_object_get_data(G_OBJECT(pad), "plk-test-uri")));
        return TRUE;
    }
    auto previous = reinterpret_cast<GstPadQueryFunction>(g_object_get_data(G_OBJECT(pad), "plk-test-query"));
    return previous(pad, parent, query);
}

void answerUriQueries(GstHarness* h, const std::string& uri) {
    // The pad owns the copied string and frees it with g_free, so the caller's string need not
    // live on.
    g_object_set_data_full(G_OBJECT(h->srcpad), "plk-test-uri", g_strdup(uri.c_str()), g_free);
    // The old function must be saved before it is replaced. Call this once for a pad: a second
    // time it would save answerUri as its own predecessor, and other queries would recurse without
    // end.
    g_object_set_data(G_OBJECT(h->srcpad), "plk-test-query", reinterpret_cast<gpointer>(GST_PAD_QUERYFUNC(h->srcpad)));
    gst_pad_set_query_function(h->srcpad, answerUri);
}

// One plkdec in a harness with a bus of its own. The harness and the bus reference belong to this
// struct, hence no copies.
struct Decoder {
    GstHarness* h;
    GstBus* bus;
    // Stays GST_FLOW_OK unless a push is refused; feed stops at the first refusal, so this is the
    // result of that push.
    GstFlowReturn pushed;  // the worst result of pushing the file

    Decoder() : h(gst_harness_new("plkdec")), bus(gst_bus_new()), pushed(GST_FLOW_OK) {
        // Gives the element a bus that the test can read, so that its error messages can be
        // checked.
        gst_element_set_bus(h->element, bus);
    }
    ~Decoder() {
        // The harness goes first, so that the element has stopped before the test's reference to
        // the bus is dropped.
        gst_harness_teardown(h);
        gst_object_unref(bus);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Pushes `content` in pieces, as a source would, then its EOS.
    void feed(const std::string& content, const std::string& uri = std::string(), size_t piece = 100) {
        // In place before the caps and the first byte, so that a query made at any point of the
        // stream gets the URI. An empty URI leaves the harness's own answer.
        if (!uri.empty()) answerUriQueries(h, uri);
        // Caps must reach a pad before its buffers.
        gst_harness_set_src_caps_str(h, "audio/x-plk");
        for (size_t at = 0; at < content.size(); at += piece) {
            // The last piece may be short: 250 bytes go as 100, 100 and 50. Empty content pushes
            // no buffer at all, just the EOS.
            const size_t n = std::min(piece, content.size() - at);
            // The bytes are copied into the buffer, and the push takes over the buffer's
            // reference.
            const GstFlowReturn flow = gst_harness_push(h, gst_buffer_new_memdup(content.data() + at, n));
            if (flow != GST_FLOW_OK) {
                pushed = flow;
                break;
            }
        }
        // Sent even after a refused push, as a source may do.
        gst_harness_push_event(h, gst_event_new_eos());
    }

    void feedFile(const std::string& file) { feed(readFile(file), "file://" + file); }

    // A borrowed pointer, valid as long as the Decoder lives; callers must not unref it.
    GstPad* src() {
        GstPad* pad = gst_element_get_static_pad(h->element, "src");
        gst_object_unref(pad);  // the element keeps it
        return pad;
    }

    // The error message on the bus, or "" when there is none.
    std::string error() {
        // Messages of other types in front of the error are discarded by this call, and the error
        // itself is removed: a second call gives the next error or "".
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        if (message == nullptr) return std::string();
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::string text = error->message;
        g_error_free(error);
        gst_message_unref(message);
        return text;
    }

    void collect(Output* out, size_t samples = SIZE_MAX) { collectOutput(h, bus, out, samples); }

    // Without a stop, the type NONE with -1 asks for no change to the stop position. The flags
    // default to a flushing seek, the kind the decoder accepts.
    bool seek(GstClockTime start, GstClockTime stop = GST_CLOCK_TIME_NONE,
              GstSeekFlags flags = GST_SEEK_FLAG_FLUSH) {
        return seekTo(GST_SEEK_TYPE_SET, static_cast<gint64>(start),
                      stop == GST_CLOCK_TIME_NONE ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
                      stop == GST_CLOCK_TIME_NONE ? -1 : static_cast<gint64>(stop), flags);
    }

    // The general form, for seeks from the end. True means that the decoder took the event.
    bool seekTo(GstSeekType startType, gint64 start, GstSeekType stopType, gint64 stop,
                GstSeekFlags flags = GST_SEEK_FLAG_FLUSH) {
        return gst_harness_push_upstream_event(
            h, gst_event_new_seek(1.0, GST_FORMAT_TIME, flags, startType, start, stopType, stop));
    }
};

std::vector<int16_t> tail(const std::vector<int16_t>& samples, uint64_t from) {
    // A start at or past the end gives no samples, which is what a seek to there must play.
    if (from >= samples.size()) return {};
    return std::vector<int16_t>(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end());
}

// Samples are compared as a whole; on a difference the first one is named.
::testing::AssertionResult sameSamples(const std::vector<int16_t>& got, const std::vector<int16_t>& expected) {
    // Lengths count too. When one run is the beginning of the other, the index named is the
    // shorter length: 3 samples against 5 with the same start differ at sample 3.
    if (got == expected) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
    return ::testing::AssertionFailure() << got.size() << " samples against " << expected.size()
                                         << ", first difference at sample " << i;
}

// --- the stream -------------------------------------------------------------------

TEST(PlkDecStream, CapsSegmentTimestampsAndEos) {
    const std::string file = songFile("demo");
    Decoder decoder;
    decoder.feedFile(file);
    Output out;
    decoder.collect(&out);
    // Asserted first: without the EOS the counts below would describe only a part of the stream.
    ASSERT_TRUE(out.eos);
    EXPECT_TRUE(out.stampsGood);
    ASSERT_EQ(out.caps.size(), 1u);
    GstCaps* expected = gst_caps_from_string(
        "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)44100, channels=(int)1");
    // Equality, not intersection: an added or missing field in the caps fails the test too.
    EXPECT_TRUE(gst_caps_is_equal(out.caps[0], expected)) << gst_caps_to_string(out.caps[0]);
    gst_caps_unref(expected);
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_EQ(out.segments[0].format, GST_FORMAT_TIME);
    EXPECT_EQ(out.segments[0].start, 0u);
    EXPECT_EQ(out.segments[0].time, 0u);
    EXPECT_EQ(out.segments[0].rate, 1.0);
    EXPECT_EQ(out.firstOffset, 0u);
    // Loops is left at its default, so the stream is one pass long.
    EXPECT_EQ(out.samples.size(), passesOf(file, 1).samples);
    EXPECT_EQ(decoder.error(), "");
}

TEST(PlkDecStream, ASecondEndOfTheFileChangesNothing) {
    const std::string file = songFile("break");
    Decoder decoder;
    decoder.feedFile(file);
    // feedFile has already sent one EOS; this is the second.
    gst_harness_push_event(decoder.h, gst_event_new_eos());
    Output out;
    decoder.collect(&out);
    EXPECT_EQ(decoder.error(), "");
    EXPECT_TRUE(sameSamples(out.samples, plkRender(file, {})));
}

// The title names the file where the stream comes from one; a pipe or a
// source without a URI gives the song's kind alone.
TEST(PlkDecStream, TagsGiveTitleCodecAndDuration) {
    const std::string file = songFile("break");
    // The name in the title is the last part of the path, without the query after "?". An empty
    // URI installs no answer in feed, so that case stands for a source that knows none.
    const struct {
        const char* uri;
        const char* title;
    } cases[] = {
        {"file:///music/my%20songs/break.plk", "plonkbox 2 song - break.plk"},
        {"http://example.invalid/songs/break.plk?download=1", "plonkbox 2 song - break.plk"},
        {"fd://0", "plonkbox 2 song"},
        {"", "plonkbox 2 song"},
    };
    for (const auto& c : cases) {
        Decoder decoder;
        decoder.feed(readFile(file), c.uri);
        Output out;
        decoder.collect(&out);
        // Asserted, as the checks below read the first tag list.
        ASSERT_FALSE(out.tags.empty()) << c.uri;
        gchar* title = nullptr;
        gchar* codec = nullptr;
        guint64 duration = 0;
        // The strings are copies that the test frees. A missing tag leaves the pointer null, which
        // EXPECT_STREQ reports and g_free accepts.
        EXPECT_TRUE(gst_tag_list_get_string(out.tags[0], GST_TAG_TITLE, &title));
        EXPECT_TRUE(gst_tag_list_get_string(out.tags[0], GST_TAG_AUDIO_CODEC, &codec));
        EXPECT_TRUE(gst_tag_list_get_uint64(out.tags[0], GST_TAG_DURATION, &duration));
        EXPECT_STREQ(title, c.title) << c.uri;
        EXPECT_STREQ(codec, "Plonkbox 2 song");
        EXPECT_EQ(duration, sampleTime(passesOf(file, 1).samples));
        g_free(title);
        g_free(codec);
    }
}

// The next song of a playlist through the same decoder, as decodebin3 sends
// it: a new stream, with or without an end of the file before it. Each song
// plays whole, one after the other, each from its own sample 0.
TEST(PlkDecStream, NextStreamThroughTheSameDecoderPlaysAfterTheSong) {
    const std::string demo = songFile("demo");
    const std::string brk = songFile("break");
    for (const bool endBetween : {false, true}) {
        SCOPED_TRACE(endBetween ? "with an end of the file between" : "without an end of the file between");
        Decoder decoder;
        // The events are pushed by hand here, as feed would always end the first file with an EOS.
        gst_harness_set_src_caps_str(decoder.h, "audio/x-plk");
        const std::string first = readFile(demo);
        gst_harness_push(decoder.h, gst_buffer_new_memdup(first.data(), first.size()));
        if (endBetween) gst_harness_push_event(decoder.h, gst_event_new_eos());
        // Held until the first song is out, as a decoder that drains would.
        gst_harness_push_event(decoder.h, gst_event_new_stream_start("the-next-song"));
        gst_harness_push_event(decoder.h, gst_event_new_caps(gst_caps_new_empty_simple("audio/x-plk")));
        const std::string next = readFile(brk);
        gst_harness_push(decoder.h, gst_buffer_new_memdup(next.data(), next.size()));
        gst_harness_push_event(decoder.h, gst_event_new_eos());
        std::vector<int16_t> samples;
        std::vector<uint64_t> offsets;
        int streamStarts = 0, eos = 0;
        const gint64 deadline = g_get_monotonic_time() + 60 * G_TIME_SPAN_SECOND;
        // Two EOS events are awaited in both variants, one for each song; the deadline ends the
        // loop if they do not come.
        while (eos < 2 && g_get_monotonic_time() < deadline) {
            while (GstEvent* event = gst_harness_try_pull_event(decoder.h)) {
                // The comparison adds 1 for a matching event and 0 otherwise.
                streamStarts += GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START;
                eos += GST_EVENT_TYPE(event) == GST_EVENT_EOS;
                gst_event_unref(event);
            }
            g_usleep(1000);
        }
        // Buffers wait in a queue apart from the events, so they can be pulled after both songs
        // have ended. This works because the harness is not in blocking push mode.
        while (GstBuffer* buffer = gst_harness_try_pull(decoder.h)) {
            // Offset 0 marks the start of a song; what is kept is its place in the joined samples.
            if (GST_BUFFER_OFFSET(buffer) == 0) offsets.push_back(samples.size());
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_READ);
            const size_t count = map.size / 2;
            samples.resize(samples.size() + count);
            std::memcpy(samples.data() + samples.size() - count, map.data, map.size);
            gst_buffer_unmap(buffer, &map);
            gst_buffer_unref(buffer);
        }
        EXPECT_EQ(decoder.error(), "");
        EXPECT_EQ(streamStarts, 2);
        // A copy, since the second song is appended to it and the memoised render must stay as it
        // is.
        std::vector<int16_t> expected = plkRender(demo, {});
        const std::vector<int16_t>& second = plkRender(brk, {});
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_TRUE(sameSamples(samples, expected));
        // The second song starts at its own sample 0, right after the first.
        EXPECT_EQ(offsets, (std::vector<uint64_t>{0, plkRender(demo, {}).size()}));
    }
}

// The next stream waits for a song that plays for ever; a state change
// ends the wait at once, and the pipeline's thread with it.
TEST(PlkDecStream, StateChangeEndsTheWaitOfTheNextStream) {
    Decoder decoder;
    g_object_set(decoder.h->element, "loops", 0u, NULL);
    decoder.feedFile(songFile("break"));
    Output out;
    // The song must be playing before the next stream arrives, or there would be nothing to wait
    // for.
    decoder.collect(&out, 10000);
    // Written by the pushing thread while the test reads it, hence atomic.
    std::atomic<bool> waited{false};
    // The push blocks until the song ends or the state changes, so it needs a thread of its own.
    std::thread next([&] {
        gst_harness_push_event(decoder.h, gst_event_new_stream_start("the-next-song"));
        waited = true;
    });
    // A tenth of a second for the thread to reach the wait. With loops at 0 the song cannot have
    // ended by itself in that time.
    g_usleep(100000);
    EXPECT_FALSE(waited);  // held while the song plays
    const gint64 start = g_get_monotonic_time();
    EXPECT_EQ(gst_element_set_state(decoder.h->element, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    // Joined before the clock is read, so that the time covers the release of the waiting thread
    // as well as the state change.
    next.join();
    const gint64 took = g_get_monotonic_time() - start;
    std::printf("state change to NULL with the next stream waiting: %.1f ms\n", took / 1000.0);
    EXPECT_LT(took, G_TIME_SPAN_SECOND);
    EXPECT_TRUE(waited);
    while (GstBuffer* buffer = gst_harness_try_pull(decoder.h)) gst_buffer_unref(buffer);
}

// A source that gives the file one byte per buffer: the song plays exactly.
TEST(PlkDecStream, FileInOneByteBuffersPlaysExactly) {
    const std::string file = songFile("demo");
    Decoder decoder;
    // Pieces of one byte split every part of the file across buffers, so the decoder must join
    // them before it can read the song.
    decoder.feed(readFile(file), "file://" + file, 1);
    Output out;
    decoder.collect(&out);
    EXPECT_EQ(decoder.error(), "");
    EXPECT_TRUE(sameSamples(out.samples, plkRender(file, {})));
}

// --- the samples against plk render ----------------------------------------------

struct RenderCase {
    const char* name;
    const char* song;
    // The number of passes; 0 plays for ever.
    guint loops;
    guint mutes;
    // The options that ask `plk render` for the same audio as loops and mutes ask of the decoder.
    // The two must be changed together.
    std::vector<std::string> renderArgs;
};

// Makes googletest print a failing case by its name instead of the bytes of the struct.
void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

class PlkDecRender : public testing::TestWithParam<RenderCase> {};

TEST_P(PlkDecRender, SamplesAreThoseOfPlkRender) {
    const RenderCase& c = GetParam();
    const std::string file = songFile(c.song);
    Decoder decoder;
    // Set before the file is fed, so that the mutes hold from the first sample.
    g_object_set(decoder.h->element, "loops", c.loops, "mute", c.mutes, NULL);
    decoder.feedFile(file);
    Output out;
    decoder.collect(&out);
    EXPECT_TRUE(out.eos);
    EXPECT_TRUE(out.stampsGood);
    EXPECT_TRUE(sameSamples(out.samples, plkRender(file, c.renderArgs)));
}

// The last two cases ask for 20 passes and for endless play, both more than the song's 13 pattern
// ends, so both must stop at sample 37926. They are therefore rendered by a number of samples and
// not by loops.
INSTANTIATE_TEST_SUITE_P(
    Songs, PlkDecRender,
    testing::Values(RenderCase{"demo_one_pass", "demo", 1, 0, {}},
                    RenderCase{"demo_three_passes", "demo", 3, 0, {"--loops", "3"}},
                    RenderCase{"break_four_passes", "break", 4, 0, {"--loops", "4"}},
                    RenderCase{"demo_bass_and_drums_muted", "demo", 2, MUTE_BASS | MUTE_DRUMS,
                               {"--loops", "2", "--mute", "Bass,Drums"}},
                    RenderCase{"break_a_and_b_muted", "break", 1, MUTE_A | MUTE_B, {"--mute", "A,B"}},
                    RenderCase{"silent_song_plays_silence", "silent", 1, 0, {}},
                    // The clock stops after 13 pattern ends: the stream ends there.
                    RenderCase{"clock_stop_three_passes", "clock_stop", 3, 0, {"--loops", "3"}},
                    RenderCase{"clock_stop_ends_where_it_stops", "clock_stop", 20, 0, {"--samples", "37926"}},
                    RenderCase{"clock_stop_for_ever_ends_too", "clock_stop", 0, 0, {"--samples", "37926"}}),
    [](const testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

TEST(PlkDecRender, SilentSongIsAllZero) {
    Decoder decoder;
    decoder.feedFile(songFile("silent"));
    Output out;
    decoder.collect(&out);
    // Without this an empty output would pass, as zero zeros equal its size of zero.
    ASSERT_FALSE(out.samples.empty());
    EXPECT_EQ(std::count(out.samples.begin(), out.samples.end(), 0), static_cast<long>(out.samples.size()));
}

// --- queries ------------------------------------------------------------------------

TEST(PlkDecQueries, DurationAndPositionInTimeAndSamples) {
    const std::string file = songFile("demo");
    const uint64_t twoPasses = passesOf(file, 2).samples;
    Decoder decoder;
    g_object_set(decoder.h->element, "loops", 2u, NULL);
    // Each push now waits until the test takes the buffer. Without it the decoder could run to the
    // end of the song and the position would say nothing about the samples taken so far.
    gst_harness_set_blocking_push_mode(decoder.h);
    decoder.feedFile(file);
    Output out;
    decoder.collect(&out, 10000);

    gint64 value = -1;
    EXPECT_TRUE(gst_pad_query_duration(decoder.src(), GST_FORMAT_TIME, &value));
    EXPECT_EQ(value, static_cast<gint64>(sampleTime(twoPasses)));
    EXPECT_TRUE(gst_pad_query_duration(decoder.src(), GST_FORMAT_DEFAULT, &value));
    EXPECT_EQ(value, static_cast<gint64>(twoPasses));
    // The position is past what was taken and at most one buffer beyond.
    EXPECT_TRUE(gst_pad_query_position(decoder.src(), GST_FORMAT_DEFAULT, &value));
    EXPECT_GE(value, static_cast<gint64>(out.samples.size()));
    EXPECT_LE(value, static_cast<gint64>(out.samples.size()) + 2 * 4096);

    // The seekable range must be the whole stream, from 0 to the duration of the two passes.
    GstQuery* seeking = gst_query_new_seeking(GST_FORMAT_TIME);
    EXPECT_TRUE(gst_pad_query(decoder.src(), seeking));
    gboolean seekable = FALSE;
    gint64 first = -1, last = -1;
    gst_query_parse_seeking(seeking, nullptr, &seekable, &first, &last);
    EXPECT_TRUE(seekable);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, static_cast<gint64>(sampleTime(twoPasses)));
    gst_query_unref(seeking);

    // Played to the end, the position must equal the duration exactly, in both formats.
    decoder.collect(&out);
    EXPECT_TRUE(gst_pad_query_position(decoder.src(), GST_FORMAT_TIME, &value));
    EXPECT_EQ(value, static_cast<gint64>(sampleTime(twoPasses)));
    EXPECT_TRUE(gst_pad_query_position(decoder.src(), GST_FORMAT_DEFAULT, &value));
    EXPECT_EQ(value, static_cast<gint64>(twoPasses));
}

TEST(PlkDecQueries, EndlessSongHasNoDuration) {
    Decoder decoder;
    g_object_set(decoder.h->element, "loops", 0u, NULL);
    // Holds the decoder back; an endless song would otherwise go on filling the harness's queue.
    gst_harness_set_blocking_push_mode(decoder.h);
    decoder.feedFile(songFile("break"));
    Output out;
    decoder.collect(&out, 4096);
    gint64 value = -1;
    EXPECT_FALSE(gst_pad_query_duration(decoder.src(), GST_FORMAT_TIME, &value));
}

// --- seeks ---------------------------------------------------------------------------

// Seeks after a whole play, each to a time, compared with the render from
// the first sample at or after that time.
TEST(PlkDecSeek, FlushingSeeksStartAtTheSampleOfTheRender) {
    const std::string file = songFile("break");
    const std::vector<int16_t>& render = plkRender(file, {"--loops", "3"});
    Decoder decoder;
    g_object_set(decoder.h->element, "loops", 3u, NULL);
    decoder.feedFile(file);
    Output first;
    decoder.collect(&first);
    // Asserted, so that a difference found after a seek below is the seek's own.
    ASSERT_TRUE(sameSamples(first.samples, render));

    // Forwards and backwards, inside ticks, on pass ends and past the end.
    const uint64_t pass = passesOf(file, 1).samples;
    // The times one nanosecond past a sample must land on the sample after it: sampleTime(pass) +
    // 1 plays from pass + 1. The order matters too, as each seek starts from where the one before
    // it left the decoder.
    const std::vector<GstClockTime> times{
        GST_SECOND / 2,           sampleTime(1),        1,  // 1 ns: the sample after 0
        sampleTime(pass),         sampleTime(pass) + 1, sampleTime(2 * pass - 1),
        sampleTime(render.size() - 1), 0,               sampleTime(render.size()),
        10 * GST_SECOND,
    };
    for (GstClockTime time : times) {
        SCOPED_TRACE(testing::Message() << "seek to " << time << " ns");
        ASSERT_TRUE(decoder.seek(time));
        // New for each seek, so that the offset check starts afresh and the flushes and segments
        // counted are this seek's alone.
        Output out;
        decoder.collect(&out);
        // Rounds up: 1 ns is 0.0000441 of a sample and gives sample 1.
        const uint64_t sample = gst_util_uint64_scale_int_ceil(time, SAMPLE_RATE, GST_SECOND);
        EXPECT_EQ(out.flushStops, 1);
        ASSERT_EQ(out.segments.size(), 1u);
        // A start past the end is held to the end of the stream, so the segment begins there and
        // not at the time asked for.
        const GstClockTime startTime = sampleTime(std::min<uint64_t>(sample, render.size()));
        EXPECT_EQ(out.segments[0].start, startTime);
        EXPECT_EQ(out.segments[0].time, startTime);
        EXPECT_TRUE(out.eos);
        EXPECT_TRUE(out.stampsGood);
        // A seek to the end or past it sends no buffer, so there is no first offset to check.
        if (!out.samples.empty()) {
            EXPECT_EQ(out.firstOffset, sample);
        }
        EXPECT_TRUE(sameSamples(out.samples, tail(render, sample)));
    }
}

// Seeks further than the task goes in one step (forwards, then back to a
// point it must go to from the start again) still land on the render's
// sample.
TEST(PlkDecSeek, FarSeeksLandOnTheSampleOfTheRender) {
    const std::string file = songFile("demo");
    const std::vector<int16_t>& render = plkRender(file, {"--loops", "4"});
    Decoder decoder;
    g_object_set(decoder.h->element, "loops", 4u, NULL);
    decoder.feedFile(file);
    Output first;
    decoder.collect(&first);
    // The first target lies near the end of the four passes, so the later ones make the decoder go
    // back as well.
    for (const uint64_t sample : {render.size() - 30000, uint64_t(900001), uint64_t(700000)}) {
        SCOPED_TRACE(testing::Message() << "seek to sample " << sample);
        ASSERT_TRUE(decoder.seek(sampleTime(sample)));
        Output out;
        decoder.collect(&out);
        EXPECT_EQ(out.firstOffset, sample);
        EXPECT_TRUE(sameSamples(out.samples, tail(render, sample)));
    }
}

TEST(PlkDecSeek, SeekWithStopEndsThere) {
    const std::string file = songFile("demo");
    const std::vector<int16_t>& render = plkRender(file, {});
    Decoder decoder;
    decoder.feedFile(file);
    Output first;
    decoder.collect(&first);
    // The stop is not played: samples 12345 to 99999 come out, 87655 of them.
    const uint64_t from = 12345, to = 100000;
    ASSERT_TRUE(decoder.seek(sampleTime(from), sampleTime(to)));
    Output out;
    decoder.collect(&out);
    EXPECT_TRUE(out.eos);
    EXPECT_EQ(out.firstOffset, from);
    EXPECT_TRUE(sameSamples(out.samples, std::vector<int16_t>(render.begin() + from, render.begin() + to)));
}

TEST(PlkDecSeek, SeekBeforeTheSongArrivesStartsThere) {
    const std::string file = songFile("demo");
    const std::vector<int16_t>& render = plkRender(file, {});
    Decoder decoder;
    // The element is running but has no song yet, so the decoder must keep the seek until the file
    // is there.
    gst_harness_play(decoder.h);
    ASSERT_TRUE(decoder.seek(3 * GST_SECOND));
    decoder.feedFile(file);
    Output out;
    decoder.collect(&out);
    // Three seconds are 3 * 44100 = 132300 samples.
    EXPECT_EQ(out.firstOffset, 3u * SAMPLE_RATE);
    EXPECT_TRUE(sameSamples(out.samples, tail(render, 3 * SAMPLE_RATE)));
}

// A seek's flush may meet the song as it starts (a player seeks as soon as
// it can): what was pushed into the flushing pad is lost, and the stream
// must still open with its caps once the seek is done.
TEST(PlkDecSeek, SeekFlushingAsTheSongStartsStillGivesCaps) {
    const std::string file = songFile("demo");
    const std::vector<int16_t>& render = plkRender(file, {});
    Decoder decoder;
    gst_harness_play(decoder.h);
    // The song starts while the pad flushes; then the seek that flushed it.
    gst_pad_push_event(decoder.src(), gst_event_new_flush_start());
    // The source pad is flushing while the file goes in, so whatever the decoder sends downstream
    // at this moment is dropped.
    decoder.feedFile(file);
    gst_pad_push_event(decoder.src(), gst_event_new_flush_stop(TRUE));
    ASSERT_TRUE(decoder.seek(2 * GST_SECOND));
    Output out;
    decoder.collect(&out);
    // One caps event has to arrive after the flush; without caps the samples that follow would
    // have no format.
    ASSERT_EQ(out.caps.size(), 1u);
    EXPECT_TRUE(out.eos);
    EXPECT_TRUE(sameSamples(out.samples, tail(render, 2 * SAMPLE_RATE)));
}

// A seek from the end lands that far before it.
TEST(PlkDecSeek, SeekFromTheEndOfAKnownLength) {
    const std::string file = songFile("demo");
    const std::vector<int16_t>& render = plkRender(file, {});
    Decoder decoder;
    decoder.feedFile(file);
    Output first;
    decoder.collect(&first);
    // One second back from the end is 44100 samples, so the stream must start that far before the
    // render's last sample ends.
    ASSERT_TRUE(decoder.seekTo(GST_SEEK_TYPE_END, -static_cast<gint64>(GST_SECOND), GST_SEEK_TYPE_NONE, -1));
    Output out;
    decoder.collect(&out);
    EXPECT_TRUE(out.eos);
    EXPECT_EQ(out.firstOffset, render.size() - SAMPLE_RATE);
    EXPECT_TRUE(sameSamples(out.samples, tail(render, render.size() - SAMPLE_RATE)));
}

// Far past the end of a known length: refused as past a day, with the sum
// of the end and the offset saturated rather than overflowing.
TEST(PlkDecSeek, RefusesAStartFarPastTheEnd) {
    Decoder decoder;
    decoder.feedFile(songFile("demo"));
    Output first;
    decoder.collect(&first);
    EXPECT_FALSE(decoder.seekTo(GST_SEEK_TYPE_END, G_MAXINT64, GST_SEEK_TYPE_NONE, -1));
    // Half of the largest offset can be added to the end without overflow and is still more than a
    // century of audio, so here it is the limit of a day that refuses the start.
    EXPECT_FALSE(decoder.seekTo(GST_SEEK_TYPE_END, G_MAXINT64 / 2, GST_SEEK_TYPE_END, G_MAXINT64));
}

// Seeks that cannot be met are refused, and the stream goes on as it was.
TEST(PlkDecSeek, RefusesSeeksThatCannotBe) {
    const gint64 second = static_cast<gint64>(GST_SECOND);
    const gint64 day = 24 * 3600 * second;
    // The times are in nanoseconds; the largest, a million hours, is 3.6e18 and still fits a
    // gint64, so it reaches the decoder unchanged.
    const struct {
        const char* name;
        GstSeekType startType;
        gint64 start;
        GstSeekType stopType;
        gint64 stop;
    } cases[] = {
        {"start after stop", GST_SEEK_TYPE_SET, 3 * second, GST_SEEK_TYPE_SET, second},
        {"from the end of an endless stream", GST_SEEK_TYPE_END, -second, GST_SEEK_TYPE_NONE, -1},
        {"stop from the end of an endless stream", GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_END, -second},
        {"past a day of audio", GST_SEEK_TYPE_SET, day + second, GST_SEEK_TYPE_NONE, -1},
        {"a million hours", GST_SEEK_TYPE_SET, 3600 * second * 1000000, GST_SEEK_TYPE_NONE, -1},
    };
    const std::string file = songFile("break");
    Decoder decoder;
    // Endless, so that there is no end for the two cases that count from it.
    g_object_set(decoder.h->element, "loops", 0u, NULL);
    // Keeps the stream in the middle of the song while the seeks are tried.
    gst_harness_set_blocking_push_mode(decoder.h);
    decoder.feedFile(file);
    Output out;
    decoder.collect(&out, 4096);
    for (const auto& c : cases) {
        EXPECT_FALSE(decoder.seekTo(c.startType, c.start, c.stopType, c.stop)) << c.name;
    }
    // Nothing was flushed: the stream goes on from where it was.
    decoder.collect(&out, 40000);
    EXPECT_EQ(out.flushStops, 0);
    EXPECT_EQ(out.firstOffset, 0u);
    EXPECT_TRUE(out.stampsGood);
}

TEST(PlkDecSeek, RefusesWhatItCannotDo) {
    Decoder decoder;
    decoder.feedFile(songFile("demo"));
    Output out;
    decoder.collect(&out);
    EXPECT_FALSE(decoder.seek(GST_SECOND, GST_CLOCK_TIME_NONE, GST_SEEK_FLAG_NONE));  // not flushing
    // Plays backwards, which is refused whatever the start.
    EXPECT_FALSE(gst_harness_push_upstream_event(
        decoder.h, gst_event_new_seek(-1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET, 0,
                                      GST_SEEK_TYPE_NONE, -1)));
    // A position in bytes of the file has no place in the song's time, so this format is refused.
    EXPECT_FALSE(gst_harness_push_upstream_event(
        decoder.h, gst_event_new_seek(1.0, GST_FORMAT_BYTES, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET, 100,
                                      GST_SEEK_TYPE_NONE, -1)));
}

// --- properties ----------------------------------------------------------------------

TEST(PlkDecProperties, DefaultsAndValues) {
    Decoder decoder;
    // Neither 99 is a default, so a property that was not read shows at once.
    guint loops = 99, mutes = 99;
    g_object_get(decoder.h->element, "loops", &loops, "mute", &mutes, NULL);
    EXPECT_EQ(loops, 1u);
    EXPECT_EQ(mutes, 0u);
    g_object_set(decoder.h->element, "loops", 0u, "mute", MUTE_A | MUTE_DRUMS, NULL);
    g_object_get(decoder.h->element, "loops", &loops, "mute", &mutes, NULL);
    EXPECT_EQ(loops, 0u);
    EXPECT_EQ(mutes, MUTE_A | MUTE_DRUMS);
    // The flags by their names, as gst-launch gives them.
    gst_util_set_object_arg(G_OBJECT(decoder.h->element), "mute", "bass+b");
    g_object_get(decoder.h->element, "mute", &mutes, NULL);
    EXPECT_EQ(mutes, MUTE_BASS | MUTE_B);
}

// The channel names as `plk render --mute` spells them, in any case, joined
// by "," or "+"; a name that is no channel changes nothing.
TEST(PlkDecProperties, MuteTakesTheNamesAsPlkSpellsThem) {
    // Each case starts with B muted, which tells a name that is refused (B stays) from an empty
    // text (nothing is muted). Numbers are taken as bits: "5" is 1 + 4, A and Bass, while "99" has
    // bits that no channel uses and is refused as a whole.
    const struct {
        const char* text;
        guint mutes;
    } cases[] = {
        {"A,B,Bass,Drums", MUTE_A | MUTE_B | MUTE_BASS | MUTE_DRUMS},
        {"A+Drums", MUTE_A | MUTE_DRUMS},
        {"a,DRUMS", MUTE_A | MUTE_DRUMS},
        {"bAsS", MUTE_BASS},
        {"drums, b", MUTE_DRUMS | MUTE_B},
        {"Channel A+Bass channel", MUTE_A | MUTE_BASS},
        {"5", MUTE_A | MUTE_BASS},
        {"", 0},
        {"Trumpet", MUTE_B},
        {"A,Trumpet", MUTE_B},
        {"99", MUTE_B},
    };
    for (const auto& c : cases) {
        // A new decoder each time, so that no case inherits the mutes of the one before.
        Decoder decoder;
        g_object_set(decoder.h->element, "mute", MUTE_B, NULL);
        gst_util_set_object_arg(G_OBJECT(decoder.h->element), "mute", c.text);
        guint mutes = 0;
        g_object_get(decoder.h->element, "mute", &mutes, NULL);
        EXPECT_EQ(mutes, c.mutes) << '"' << c.text << '"';
    }
}

// Loops changed while playing for ever: the stream then ends at the end of
// that many passes.
TEST(PlkDecProperties, LoopsChangeWhilePlaying) {
    const std::string file = songFile("break");
    Decoder decoder;
    g_object_set(decoder.h->element, "loops", 0u, NULL);
    // Keeps the decoder near what the test has taken. Otherwise it could have played past the end
    // of the second pass before loops is set to 2.
    gst_harness_set_blocking_push_mode(decoder.h);
    decoder.feedFile(file);
    Output out;
    decoder.collect(&out, 20000);
    g_object_set(decoder.h->element, "loops", 2u, NULL);
    decoder.collect(&out);
    EXPECT_TRUE(out.eos);
    // One Output holds the samples from before and after the change, so the comparison also shows
    // that nothing was lost or repeated at the change.
    EXPECT_TRUE(sameSamples(out.samples, plkRender(file, {"--loops", "2"})));
    gint64 duration = -1;
    // The stream had no duration while it was endless; with two passes it has one.
    EXPECT_TRUE(gst_pad_query_duration(decoder.src(), GST_FORMAT_DEFAULT, &duration));
    EXPECT_EQ(duration, static_cast<gint64>(passesOf(file, 2).samples));
}

// Mutes changed while playing take effect within a buffer in flight and a
// tick: every channel muted gives silence from there, and unmuted again
// the sound comes back.
TEST(PlkDecProperties, MuteChangesWhilePlaying) {
    const std::string file = songFile("demo");
    Decoder decoder;
    g_object_set(decoder.h->element, "loops", 0u, NULL);
    gst_harness_set_blocking_push_mode(decoder.h);
    decoder.feedFile(file);
    Output out;
    decoder.collect(&out, 40000);
    // The first sample that must be silent. Buffers already made and the tick in progress may
    // still sound: with 40960 samples taken, silence is demanded from 40960 + 8192 samples plus
    // one tick.
    const size_t mutedFrom = out.samples.size() + 2 * 4096 + SAMPLES_PER_TICK;
    g_object_set(decoder.h->element, "mute", MUTE_A | MUTE_B | MUTE_BASS | MUTE_DRUMS, NULL);
    // Takes at least 100000 samples past that point, so that the silence is checked over a long
    // stretch and not only at its start.
    decoder.collect(&out, mutedFrom + 100000);
    const size_t unmutedAt = out.samples.size();
    EXPECT_EQ(std::count(out.samples.begin() + static_cast<std::ptrdiff_t>(mutedFrom), out.samples.end(), 0),
              static_cast<long>(out.samples.size() - mutedFrom));
    g_object_set(decoder.h->element, "mute", 0u, NULL);
    decoder.collect(&out, unmutedAt + 100000);
    // The first 20000 samples after the change are left out, which gives the decoder time to take
    // up the new mutes; at least 80000 remain to be counted.
    const auto sounding = std::count_if(out.samples.begin() + static_cast<std::ptrdiff_t>(unmutedAt) + 20000,
                                        out.samples.end(), [](int16_t s) { return s != 0; });
    // A count and not a comparison: the exact sample where the sound returns depends on when the
    // change met the decoder.
    EXPECT_GT(sounding, 1000);
}

// --- bad input --------------------------------------------------------------------------

struct BadCase {
    const char* name;
    std::string content;
    std::string reason;  // in the error message
};

// The cases part texts in which no song is found from songs that are found but damaged, as the
// user reads a different reason for each.
std::vector<BadCase> badCases() {
    const std::string song = songText(busyPattern(3));
    std::string corrupt = song;
    // Every one of the 40 characters changes, as an 'A' becomes 'B' and anything else 'A'. The new
    // ones are still letters that song text may hold, so it is the data that is wrong and not the
    // alphabet.
    for (size_t i = 20; i < 60; ++i) corrupt[i] = corrupt[i] == 'A' ? 'B' : 'A';
    // The binary case gives its length because it holds zero bytes, at which a plain literal would
    // end. The last case is one byte over the limit, the smallest size to be refused.
    return {
        {"empty", "", "the file is empty"},
        {"plain_text", "Just some notes about a song.\n", songDataStateText(SONG_DATA_NOT_FOUND)},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), songDataStateText(SONG_DATA_NOT_FOUND)},
        {"cut_short", song.substr(0, song.size() / 2), songDataStateText(SONG_DATA_DAMAGED)},
        {"corrupt", corrupt, songDataStateText(SONG_DATA_DAMAGED)},
        {"default_zlib_level", streamText(songStream(busyPattern(3)), 6), songDataStateText(SONG_DATA_NOT_FOUND)},
        {"over_the_limit", std::string(SONG_FILE_SIZE_LIMIT + 1, 'a'), "larger than 1 MiB"},
    };
}

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class PlkDecBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(PlkDecBadInput, RefusedWithAMessageNamingTheFile) {
    const BadCase& c = GetParam();
    Decoder decoder;
    // The URI has %20 where the message must show a space: the user is to read the file's name,
    // not its escaped form.
    decoder.feed(c.content, "file:///songs/bad%20one.plk");
    const std::string error = decoder.error();
    EXPECT_NE(error.find("/songs/bad one.plk"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(gst_harness_buffers_received(decoder.h), 0u);
    EXPECT_EQ(gst_harness_try_pull(decoder.h), nullptr);
    // Only a file over the limit is refused while it is being pushed, here with its last piece of
    // 77 bytes. For the others the flow result is left unchecked, as it takes the end of the file
    // to judge them.
    if (c.content.size() > SONG_FILE_SIZE_LIMIT) {
        EXPECT_EQ(decoder.pushed, GST_FLOW_ERROR);
    }
}

// The cases are built when the tests are registered, before GstEnvironment has initialised
// GStreamer, so badCases must not call it. The names become test names and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PlkDecBadInput, testing::ValuesIn(badCases()),
                         [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(PlkDecBadInputNames, WithoutAFileNameTheSongIsNamed) {
    Decoder decoder;
    // Fed without a URI, so there is no name to put in the message.
    decoder.feed("no song here");
    EXPECT_NE(decoder.error().find("Cannot play the song: "), std::string::npos);
}

// --- two at once --------------------------------------------------------------------------

TEST(PlkDecTwoAtOnce, TwoDecodersInOneProcessBothExact) {
    const std::string demo = songFile("demo");
    const std::string brk = songFile("break");
    // Rendered before the threads start, because the memos of plkRender and songFile have no lock.
    // The threads then only read these results.
    const std::vector<int16_t>& demoRender = plkRender(demo, {"--loops", "2"});
    const std::vector<int16_t>& breakRender = plkRender(brk, {"--loops", "9", "--mute", "Drums"});
    // Three rounds give the two decoders several chances to overlap differently.
    for (int round = 0; round < 3; ++round) {
        // Declared outside the threads so that the samples outlive the decoders; each Output is
        // touched by one thread until the joins.
        Output demoOut, breakOut;
        std::thread first([&] {
            // Made, fed and torn down inside its thread, so that creating and destroying the
            // elements overlaps too.
            Decoder decoder;
            g_object_set(decoder.h->element, "loops", 2u, NULL);
            decoder.feedFile(demo);
            decoder.collect(&demoOut);
        });
        std::thread second([&] {
            Decoder decoder;
            g_object_set(decoder.h->element, "loops", 9u, "mute", MUTE_DRUMS, NULL);
            decoder.feedFile(brk);
            decoder.collect(&breakOut);
        });
        first.join();
        second.join();
        EXPECT_TRUE(sameSamples(demoOut.samples, demoRender)) << "round " << round;
        EXPECT_TRUE(sameSamples(breakOut.samples, breakRender)) << "round " << round;
    }
}

class GstEnvironment : public testing::Environment {
public:
    // The harness needs no plug-in of the system's.
    void SetUp() override { initGstreamerForTests({}); }
};

// The initialiser runs before main and registers the environment, whose SetUp then runs before the
// first test. Googletest owns the object and deletes it, so nothing here may.
const testing::Environment* const gstEnvironment = testing::AddGlobalTestEnvironment(new GstEnvironment);

}  // namespace
