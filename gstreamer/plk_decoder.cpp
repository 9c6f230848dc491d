// plkdec: gathers a song file, then plays it from a task on its source pad.
//
// Every sample position is kept as a sample count; times are derived from
// it (sample k starts at floor(k * 1 s / 44100)), so that the timestamps of
// consecutive buffers join up exactly and a seek to time T starts at the
// first sample whose time is T or later.
#include "gstreamer/plk_decoder.h"

#include <gst/base/gstadapter.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/output_format.h"
#include "engine/player.h"
#include "engine/song_length.h"
#include "gstreamer/plk_stream_name.h"
#include "song/song_codec.h"

GST_DEBUG_CATEGORY_STATIC(plkdec_debug);
#define GST_CAT_DEFAULT plkdec_debug

namespace {

constexpr uint64_t FOREVER = UINT64_MAX;
// Lengths beyond this many samples (some 3000 years) count as endless.
constexpr uint64_t LENGTH_LIMIT = uint64_t(1) << 52;
// Samples per pushed buffer: about 93 ms.
constexpr int BUFFER_SAMPLES = 4096;
constexpr guint DEFAULT_LOOPS = 1;
// Each pass is found by running the song's clock; this many take a
// fraction of a second to count, and play for days.
constexpr guint MAX_LOOPS = 100000;

const char CODEC_NAME[] = "Plonkbox 2 song";

enum {
    PROP_0,
    PROP_LOOPS,
    PROP_MUTE,
};

// The "mute" property: one flag per channel, in channel order.
enum PlkChannelFlags {
    PLK_CHANNEL_A = 1 << CHANNEL_A,
    PLK_CHANNEL_B = 1 << CHANNEL_B,
    PLK_CHANNEL_BASS = 1 << CHANNEL_BASS,
    PLK_CHANNEL_DRUMS = 1 << CHANNEL_DRUMS,
};

GType channelFlagsType() {
    static GType type = 0;
    static const GFlagsValue values[] = {
        {PLK_CHANNEL_A, "Channel A", "a"},
        {PLK_CHANNEL_B, "Channel B", "b"},
        {PLK_CHANNEL_BASS, "Bass channel", "bass"},
        {PLK_CHANNEL_DRUMS, "Drums channel", "drums"},
        {0, nullptr, nullptr},
    };
    if (g_once_init_enter(&type)) {
        GType made = g_flags_register_static("GstPlkDecChannels", values);
        g_once_init_leave(&type, made);
    }
    return type;
}

}  // namespace

struct GstPlkDec {
    GstElement parent;
    GstPad* sinkpad;
    GstPad* srcpad;

    // Sink side (upstream's streaming thread and state changes).
    GstAdapter* file;   // the song file as it arrives
    GstEvent* streamStart;  // upstream's, under the object lock; null before it
    bool refused;       // an error was posted; the rest of the input is dropped
    std::string* name;  // the file's name for messages and the title, "" when unknown

    // Shared, under the object lock.
    guint loops;
    guint mutes;            // PlkChannelFlags
    Player* player;         // from the end of upstream's stream to READY
    // The song as loaded, for counting its length when "loops" changes on
    // another thread; shared so that a state change may drop it meanwhile.
    std::shared_ptr<const Song>* loadedSong;
    uint64_t endSample;     // where the stream ends, FOREVER when it does not
    uint64_t position;      // the next sample to push
    GstSegment segment;     // TIME, as last pushed or sought
    bool segmentPending;    // push the segment before the next buffer
    bool tagsPending;       // push the tags after it
    guint32 segmentSeqnum;  // of the seek that made it, or GST_SEQNUM_INVALID
    bool eosSent;
};

struct GstPlkDecClass {
    GstElementClass parentClass;
};

G_DEFINE_TYPE(GstPlkDec, gst_plk_dec, GST_TYPE_ELEMENT)

namespace {

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-plk"));

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "
                    "rate = (int) 44100, channels = (int) 1"));

GstPlkDec* fromParent(GstObject* parent) {
    return reinterpret_cast<GstPlkDec*>(parent);
}

// --- time and samples --------------------------------------------------------

GstClockTime sampleTime(uint64_t sample) {
    return gst_util_uint64_scale_int(sample, GST_SECOND, SAMPLE_RATE);
}

// The first sample that starts at `time` or later.
uint64_t firstSampleFrom(GstClockTime time) {
    return gst_util_uint64_scale_int_ceil(time, SAMPLE_RATE, GST_SECOND);
}

// Where the stream ends for `loops` passes (0: for ever). A song whose
// clock stops for good ends where it stops, since no pass ends after it.
uint64_t endSampleFor(const Song& song, guint loops) {
    if (loops == 0) {
        const PassTiming timing = firstPassTiming(song);
        return timing.clockStops ? timing.clockStopsAt : FOREVER;
    }
    const SongLength length = lengthOfPasses(song, loops, LENGTH_LIMIT);
    switch (length.kind) {
    case LENGTH_ENDS:
        return length.samples;
    case LENGTH_CLOCK_STOPS:
        return length.clockStopsAt;
    case LENGTH_BEYOND_LIMIT:
    default:
        return FOREVER;
    }
}

void applyMutes(Player* player, guint mutes) {
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        setPlayerMute(player, channel, (mutes & (1u << channel)) != 0);
    }
}

// The sample at which the segment asks to stop, FOREVER when it does not.
uint64_t segmentStopSample(const GstSegment& segment) {
    return GST_CLOCK_TIME_IS_VALID(segment.stop) ? firstSampleFrom(segment.stop) : FOREVER;
}

// Sets the segment's start to that of `sample`, so that running time starts
// at 0 with the first buffer after a seek.
void startSegmentAt(GstSegment& segment, uint64_t sample) {
    const GstClockTime time = sampleTime(sample);
    segment.start = time;
    segment.time = time;
    segment.position = time;
    if (GST_CLOCK_TIME_IS_VALID(segment.stop) && segment.stop < time) segment.stop = time;
}

const char* nameForMessages(const GstPlkDec* self) {
    return self->name->empty() ? "the song" : self->name->c_str();
}

// Sets where the stream ends for the song as loaded and the "loops" of the
// moment. Counting runs outside the lock, so that the task goes on
// meanwhile; when "loops" changed during it, it counts again, and when the
// song was dropped (a state change) it gives up.
void updateEnd(GstPlkDec* self, const std::shared_ptr<const Song>& song) {
    GST_OBJECT_LOCK(self);
    guint loops = self->loops;
    GST_OBJECT_UNLOCK(self);
    for (;;) {
        const uint64_t end = endSampleFor(*song, loops);
        GST_OBJECT_LOCK(self);
        if (*self->loadedSong != song) {
            GST_OBJECT_UNLOCK(self);
            return;
        }
        if (self->loops == loops) {
            self->endSample = end;
            self->tagsPending = true;  // the duration tag goes with it
            GST_OBJECT_UNLOCK(self);
            return;
        }
        loops = self->loops;
        GST_OBJECT_UNLOCK(self);
    }
}

// --- source pad: the task -----------------------------------------------------

GstCaps* outputCaps() {
    return gst_static_pad_template_get_caps(&srcTemplate);
}

GstTagList* songTags(const GstPlkDec* self, uint64_t endSample) {
    GstTagList* tags = gst_tag_list_new(GST_TAG_AUDIO_CODEC, CODEC_NAME, NULL);
    if (!self->name->empty()) {
        const std::string title = plkTitleOf(*self->name);
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title.c_str(), NULL);
    }
    if (endSample != FOREVER) {
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_DURATION, sampleTime(endSample), NULL);
    }
    return tags;
}

// Ends the stream at sample `end`: EOS, or segment-done for a segment seek.
void finishStream(GstPlkDec* self, const GstSegment& segment, guint32 seqnum, uint64_t end) {
    GstEvent* event;
    if (segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
        const gint64 endTime = static_cast<gint64>(sampleTime(end));
        GstMessage* message = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, endTime);
        if (seqnum != GST_SEQNUM_INVALID) gst_message_set_seqnum(message, seqnum);
        gst_element_post_message(GST_ELEMENT(self), message);
        event = gst_event_new_segment_done(GST_FORMAT_TIME, endTime);
    } else {
        event = gst_event_new_eos();
    }
    if (seqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(event, seqnum);
    gst_pad_push_event(self->srcpad, event);
}

// The stream's opening sticky events, from the task: one pushed from
// elsewhere can meet a pad flushing for a seek and be dropped, which the
// pad remembers after the flush ends.
void pushStreamStartAndCaps(GstPlkDec* self) {
    if (GstEvent* had = gst_pad_get_sticky_event(self->srcpad, GST_EVENT_STREAM_START, 0)) {
        gst_event_unref(had);
    } else {
        GST_OBJECT_LOCK(self);
        GstEvent* upstream = self->streamStart != nullptr ? gst_event_ref(self->streamStart) : nullptr;
        GST_OBJECT_UNLOCK(self);
        if (upstream == nullptr) {
            gchar* id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), nullptr);
            upstream = gst_event_new_stream_start(id);
            g_free(id);
        }
        gst_pad_push_event(self->srcpad, upstream);
    }
    if (!gst_pad_has_current_caps(self->srcpad)) {
        GstCaps* caps = outputCaps();
        gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
        gst_caps_unref(caps);
    }
}

void streamLoop(gpointer data) {
    GstPlkDec* self = static_cast<GstPlkDec*>(data);
    pushStreamStartAndCaps(self);

    GST_OBJECT_LOCK(self);
    Player* player = self->player;
    if (player == nullptr || self->eosSent) {
        GST_OBJECT_UNLOCK(self);
        gst_pad_pause_task(self->srcpad);
        return;
    }
    GstEvent* segmentEvent = nullptr;
    if (self->segmentPending) {
        segmentEvent = gst_event_new_segment(&self->segment);
        if (self->segmentSeqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(segmentEvent, self->segmentSeqnum);
        self->segmentPending = false;
    }
    GstTagList* tags = nullptr;
    if (self->tagsPending) {
        tags = songTags(self, self->endSample);
        self->tagsPending = false;
    }
    const GstSegment segment = self->segment;
    const guint32 seqnum = self->segmentSeqnum;
    const uint64_t position = self->position;
    uint64_t end = self->endSample;
    const uint64_t stop = segmentStopSample(segment);
    if (stop < end) end = stop;
    GST_OBJECT_UNLOCK(self);

    if (segmentEvent != nullptr) gst_pad_push_event(self->srcpad, segmentEvent);
    if (tags != nullptr) gst_pad_push_event(self->srcpad, gst_event_new_tag(tags));

    if (position >= end) {
        GST_OBJECT_LOCK(self);
        self->eosSent = true;
        GST_OBJECT_UNLOCK(self);
        finishStream(self, segment, seqnum, position);
        gst_pad_pause_task(self->srcpad);
        return;
    }

    const uint64_t left = end - position;
    const int count = left < BUFFER_SAMPLES ? static_cast<int>(left) : BUFFER_SAMPLES;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, static_cast<gsize>(count) * BYTES_PER_SAMPLE, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // Host order is little-endian on every machine GStreamer builds this for
    // (the CMake file checks).
    const RenderResult rendered = renderPlayer(player, reinterpret_cast<int16_t*>(map.data), count);
    gst_buffer_unmap(buffer, &map);
    // Play-once is never set here, so the player renders all of them; a
    // player that gave none all the same ends the stream rather than spin.
    const int samples = rendered.samples;
    if (samples <= 0) {
        gst_buffer_unref(buffer);
        GST_OBJECT_LOCK(self);
        self->eosSent = true;
        GST_OBJECT_UNLOCK(self);
        finishStream(self, segment, seqnum, position);
        gst_pad_pause_task(self->srcpad);
        return;
    }
    gst_buffer_set_size(buffer, static_cast<gssize>(samples) * BYTES_PER_SAMPLE);
    GST_BUFFER_OFFSET(buffer) = position;
    GST_BUFFER_OFFSET_END(buffer) = position + samples;
    GST_BUFFER_PTS(buffer) = sampleTime(position);
    GST_BUFFER_DURATION(buffer) = sampleTime(position + samples) - sampleTime(position);
    if (position == 0 || segmentEvent != nullptr) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);

    GST_OBJECT_LOCK(self);
    self->position = position + samples;
    self->segment.position = sampleTime(position + samples);
    GST_OBJECT_UNLOCK(self);

    const GstFlowReturn flow = gst_pad_push(self->srcpad, buffer);
    if (flow == GST_FLOW_OK) return;

    GST_DEBUG_OBJECT(self, "pausing after %s", gst_flow_get_name(flow));
    gst_pad_pause_task(self->srcpad);
    if (flow == GST_FLOW_EOS) {
        // Downstream wants no more: end the stream so that it completes.
        GST_OBJECT_LOCK(self);
        self->eosSent = true;
        GST_OBJECT_UNLOCK(self);
        gst_pad_push_event(self->srcpad, gst_event_new_eos());
    } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(self, flow);
        gst_pad_push_event(self->srcpad, gst_event_new_eos());
    }
}

// --- sink pad: gathering the file --------------------------------------------

// The file name from upstream (filesrc, or whatever answers a URI query).
std::string upstreamName(GstPlkDec* self) {
    std::string name;
    GstQuery* query = gst_query_new_uri();
    if (gst_pad_peer_query(self->sinkpad, query)) {
        gchar* uri = nullptr;
        gst_query_parse_uri(query, &uri);
        if (uri != nullptr) name = plkNameFromUri(uri);
        g_free(uri);
    }
    gst_query_unref(query);
    return name;
}

void refuse(GstPlkDec* self, GstStreamError code, const char* reason) {
    self->refused = true;
    const char* name = nameForMessages(self);
    gst_element_message_full(GST_ELEMENT(self), GST_MESSAGE_ERROR, GST_STREAM_ERROR, code,
                             g_strdup_printf("Cannot play %s: %s.", name, reason),
                             g_strdup_printf("song file %s refused: %s", name, reason), __FILE__, GST_FUNCTION,
                             __LINE__);
}

// Decodes the gathered file and starts playing it; false when it is refused.
bool startSong(GstPlkDec* self) {
    const gsize size = gst_adapter_available(self->file);
    if (size == 0) {
        refuse(self, GST_STREAM_ERROR_WRONG_TYPE, "the file is empty");
        return false;
    }
    const uint8_t* content = static_cast<const uint8_t*>(gst_adapter_map(self->file, size));
    SongDecodeReport report{};
    Song* song = decodeSong(content, size, &report);
    gst_adapter_unmap(self->file);
    gst_adapter_clear(self->file);
    if (song == nullptr) {
        refuse(self, GST_STREAM_ERROR_DECODE, "out of memory");
        return false;
    }
    if (report.state != SONG_DATA_INTACT) {
        releaseSong(song);
        refuse(self, report.state == SONG_DATA_NOT_FOUND ? GST_STREAM_ERROR_WRONG_TYPE : GST_STREAM_ERROR_DECODE,
               songDataStateText(report.state));
        return false;
    }
    Player* player = createPlayer(song);
    if (player == nullptr) {
        refuse(self, GST_STREAM_ERROR_DECODE, "out of memory");
        return false;
    }

    // Seeks take the stream lock too: none slips in between, and one that
    // came before the song says where to start.
    GST_PAD_STREAM_LOCK(self->srcpad);
    GST_OBJECT_LOCK(self);
    applyMutes(player, self->mutes);
    const std::shared_ptr<const Song> loaded = std::make_shared<const Song>(player->start);
    *self->loadedSong = loaded;
    GST_OBJECT_UNLOCK(self);
    updateEnd(self, loaded);

    GST_OBJECT_LOCK(self);
    const uint64_t end = self->endSample;
    uint64_t start = firstSampleFrom(self->segment.start);
    if (start > end) start = end;
    GST_OBJECT_UNLOCK(self);
    const uint64_t reached = seekPlayer(player, start);

    GST_OBJECT_LOCK(self);
    self->player = player;
    self->position = reached;
    startSegmentAt(self->segment, reached);
    self->segmentPending = true;
    self->tagsPending = true;
    self->eosSent = false;
    GST_OBJECT_UNLOCK(self);
    gst_pad_start_task(self->srcpad, streamLoop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->srcpad);
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
    return true;
}

GstFlowReturn sinkChain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
    (void)pad;
    GstPlkDec* self = fromParent(parent);
    if (self->refused) {
        gst_buffer_unref(buffer);
        return GST_FLOW_ERROR;
    }
    if (self->name->empty()) *self->name = upstreamName(self);
    if (gst_adapter_available(self->file) + gst_buffer_get_size(buffer) > PLK_DECODER_MAX_FILE) {
        gst_buffer_unref(buffer);
        refuse(self, GST_STREAM_ERROR_DECODE, "the file is larger than 1 MiB, far too big for a song");
        return GST_FLOW_ERROR;
    }
    gst_adapter_push(self->file, buffer);
    return GST_FLOW_OK;
}

gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    (void)pad;
    GstPlkDec* self = fromParent(parent);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS: {
        gst_event_unref(event);
        GST_OBJECT_LOCK(self);
        const bool playing = self->player != nullptr;
        GST_OBJECT_UNLOCK(self);
        // One file per stream: a second end of it changes nothing.
        if (self->refused || playing) return TRUE;
        if (self->name->empty()) *self->name = upstreamName(self);
        return startSong(self) ? TRUE : FALSE;
    }
    case GST_EVENT_STREAM_START:
        // Kept for the output, which the task opens with it when it did not
        // get through (the source pad may be flushing for a seek). Upstream
        // only delivers the file: what becomes of the output is no concern
        // of its stream.
        GST_OBJECT_LOCK(self);
        gst_event_replace(&self->streamStart, event);
        GST_OBJECT_UNLOCK(self);
        gst_pad_push_event(self->srcpad, event);
        return TRUE;
    default:
        // Upstream's caps, segment, tags and flushes are those of the file's
        // bytes; the output has its own.
        gst_event_unref(event);
        return TRUE;
    }
}

// --- source pad: seeks and queries --------------------------------------------

bool toTime(GstFormat format, gint64 value, gint64* time) {
    if (value < 0 || format == GST_FORMAT_TIME) {
        *time = value;
        return format == GST_FORMAT_TIME || format == GST_FORMAT_DEFAULT;
    }
    if (format == GST_FORMAT_DEFAULT) {
        *time = static_cast<gint64>(sampleTime(static_cast<uint64_t>(value)));
        return true;
    }
    return false;
}

gboolean handleSeek(GstPlkDec* self, GstEvent* event) {
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (!toTime(format, start, &start) || !toTime(format, stop, &stop)) {
        GST_DEBUG_OBJECT(self, "seek refused: only TIME and DEFAULT (samples) are seekable");
        return FALSE;
    }
    if (rate <= 0.0) {
        GST_DEBUG_OBJECT(self, "seek refused: the song plays forwards only");
        return FALSE;
    }
    if (!(flags & GST_SEEK_FLAG_FLUSH)) {
        GST_DEBUG_OBJECT(self, "seek refused: only flushing seeks are supported");
        return FALSE;
    }
    const guint32 seqnum = gst_event_get_seqnum(event);

    GstEvent* flushStart = gst_event_new_flush_start();
    gst_event_set_seqnum(flushStart, seqnum);
    gst_pad_push_event(self->srcpad, flushStart);
    gst_pad_pause_task(self->srcpad);
    GST_PAD_STREAM_LOCK(self->srcpad);

    GST_OBJECT_LOCK(self);
    gboolean update = FALSE;
    gst_segment_do_seek(&self->segment, rate, GST_FORMAT_TIME, flags, startType, static_cast<guint64>(start),
                        stopType, static_cast<guint64>(stop), &update);
    Player* player = self->player;
    uint64_t target = firstSampleFrom(self->segment.position);
    if (player != nullptr && target > self->endSample) target = self->endSample;
    GST_OBJECT_UNLOCK(self);

    // The player is only used under the stream lock, which is held here.
    const uint64_t reached = player != nullptr ? seekPlayer(player, target) : target;

    GST_OBJECT_LOCK(self);
    self->position = reached;
    startSegmentAt(self->segment, reached);
    self->segmentPending = true;
    self->tagsPending = self->player != nullptr;  // the flush may have cut them off
    self->segmentSeqnum = seqnum;
    self->eosSent = false;
    GST_OBJECT_UNLOCK(self);

    GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flushStop, seqnum);
    gst_pad_push_event(self->srcpad, flushStop);
    if (player != nullptr) gst_pad_start_task(self->srcpad, streamLoop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->srcpad);
    return TRUE;
}

gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstPlkDec* self = fromParent(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        const gboolean done = handleSeek(self, event);
        gst_event_unref(event);
        return done;
    }
    // Upstream only ever delivered the file: nothing to tell it.
    (void)pad;
    gst_event_unref(event);
    return FALSE;
}

// A sample count in `format`; false for formats without a meaning here.
bool samplesIn(GstFormat format, uint64_t samples, gint64* value) {
    switch (format) {
    case GST_FORMAT_TIME:
        *value = static_cast<gint64>(sampleTime(samples));
        return true;
    case GST_FORMAT_DEFAULT:
        *value = static_cast<gint64>(samples);
        return true;
    case GST_FORMAT_BYTES:
        *value = static_cast<gint64>(samples * BYTES_PER_SAMPLE);
        return true;
    default:
        return false;
    }
}

bool samplesFrom(GstFormat format, gint64 value, uint64_t* samples) {
    if (value < 0) return false;
    switch (format) {
    case GST_FORMAT_TIME:
        *samples = firstSampleFrom(static_cast<GstClockTime>(value));
        return true;
    case GST_FORMAT_DEFAULT:
        *samples = static_cast<uint64_t>(value);
        return true;
    case GST_FORMAT_BYTES:
        *samples = static_cast<uint64_t>(value) / BYTES_PER_SAMPLE;
        return true;
    default:
        return false;
    }
}

gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    GstPlkDec* self = fromParent(parent);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
        GstFormat format;
        gst_query_parse_duration(query, &format, nullptr);
        GST_OBJECT_LOCK(self);
        const bool known = self->player != nullptr && self->endSample != FOREVER;
        const uint64_t end = self->endSample;
        GST_OBJECT_UNLOCK(self);
        gint64 value;
        if (!known || !samplesIn(format, end, &value)) return FALSE;
        gst_query_set_duration(query, format, value);
        return TRUE;
    }
    case GST_QUERY_POSITION: {
        GstFormat format;
        gst_query_parse_position(query, &format, nullptr);
        GST_OBJECT_LOCK(self);
        const uint64_t position = self->position;
        GST_OBJECT_UNLOCK(self);
        gint64 value;
        if (!samplesIn(format, position, &value)) return FALSE;
        gst_query_set_position(query, format, value);
        return TRUE;
    }
    case GST_QUERY_SEEKING: {
        GstFormat format;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) {
            gst_query_set_seeking(query, format, FALSE, -1, -1);
            return TRUE;
        }
        GST_OBJECT_LOCK(self);
        const uint64_t end = self->player != nullptr ? self->endSample : FOREVER;
        GST_OBJECT_UNLOCK(self);
        gint64 last = -1;
        if (end != FOREVER) samplesIn(format, end, &last);
        gst_query_set_seeking(query, format, TRUE, 0, last);
        return TRUE;
    }
    case GST_QUERY_CONVERT: {
        GstFormat from, to;
        gint64 value;
        gst_query_parse_convert(query, &from, &value, &to, nullptr);
        uint64_t samples;
        gint64 converted;
        if (!samplesFrom(from, value, &samples) || !samplesIn(to, samples, &converted)) return FALSE;
        gst_query_set_convert(query, from, value, to, converted);
        return TRUE;
    }
    case GST_QUERY_SEGMENT: {
        GST_OBJECT_LOCK(self);
        const GstSegment segment = self->segment;
        GST_OBJECT_UNLOCK(self);
        const gint64 start = static_cast<gint64>(gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, segment.start));
        const gint64 stop = GST_CLOCK_TIME_IS_VALID(segment.stop)
                                ? static_cast<gint64>(gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, segment.stop))
                                : -1;
        gst_query_set_segment(query, segment.rate, GST_FORMAT_TIME, start, stop);
        return TRUE;
    }
    default:
        return gst_pad_query_default(pad, parent, query);
    }
}

gboolean srcActivateMode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
    (void)parent;
    if (mode != GST_PAD_MODE_PUSH) return FALSE;
    // Deactivation has flushed the pad; the task ends before the pad does.
    if (!active) return gst_pad_stop_task(pad);
    return TRUE;
}

// --- the element ---------------------------------------------------------------

void resetStream(GstPlkDec* self) {
    gst_adapter_clear(self->file);
    self->refused = false;
    self->name->clear();
    GST_OBJECT_LOCK(self);
    Player* player = self->player;
    self->player = nullptr;
    gst_event_replace(&self->streamStart, nullptr);
    self->loadedSong->reset();
    self->endSample = FOREVER;
    self->position = 0;
    gst_segment_init(&self->segment, GST_FORMAT_TIME);
    self->segmentPending = true;
    self->tagsPending = false;
    self->segmentSeqnum = GST_SEQNUM_INVALID;
    self->eosSent = false;
    GST_OBJECT_UNLOCK(self);
    releasePlayer(player);
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    GstPlkDec* self = reinterpret_cast<GstPlkDec*>(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) resetStream(self);
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(gst_plk_dec_parent_class)->change_state(element, transition);
    // The pads are inactive now and the task has ended: nobody renders.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) resetStream(self);
    return result;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    GstPlkDec* self = reinterpret_cast<GstPlkDec*>(object);
    switch (id) {
    case PROP_LOOPS: {
        GST_OBJECT_LOCK(self);
        self->loops = g_value_get_uint(value);
        const std::shared_ptr<const Song> song = *self->loadedSong;
        GST_OBJECT_UNLOCK(self);
        if (!song) break;
        updateEnd(self, song);
        gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
        break;
    }
    case PROP_MUTE:
        GST_OBJECT_LOCK(self);
        self->mutes = g_value_get_flags(value);
        applyMutes(self->player, self->mutes);
        GST_OBJECT_UNLOCK(self);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        break;
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    GstPlkDec* self = reinterpret_cast<GstPlkDec*>(object);
    switch (id) {
    case PROP_LOOPS:
        GST_OBJECT_LOCK(self);
        g_value_set_uint(value, self->loops);
        GST_OBJECT_UNLOCK(self);
        break;
    case PROP_MUTE:
        GST_OBJECT_LOCK(self);
        g_value_set_flags(value, self->mutes);
        GST_OBJECT_UNLOCK(self);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        break;
    }
}

void finalize(GObject* object) {
    GstPlkDec* self = reinterpret_cast<GstPlkDec*>(object);
    releasePlayer(self->player);
    g_object_unref(self->file);
    gst_event_replace(&self->streamStart, nullptr);
    delete self->name;
    delete self->loadedSong;
    G_OBJECT_CLASS(gst_plk_dec_parent_class)->finalize(object);
}

}  // namespace

static void gst_plk_dec_class_init(GstPlkDecClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    elementClass->change_state = changeState;

    const GParamFlags flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                       GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(
        objectClass, PROP_LOOPS,
        g_param_spec_uint("loops", "Loops",
                          "Pattern passes before the end of the stream (0 = loop for ever); a song whose "
                          "clock stops ends where it stops",
                          0, MAX_LOOPS, DEFAULT_LOOPS, flags));
    g_object_class_install_property(
        objectClass, PROP_MUTE,
        g_param_spec_flags("mute", "Mute", "Channels to silence, e.g. mute=bass+drums", channelFlagsType(), 0,
                           flags));

    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Plonkbox 2 song decoder", "Codec/Decoder/Audio",
                                          "Plays Plonkbox 2 tracker songs (.plk)", "in_plk developers");
    gst_type_mark_as_plugin_api(channelFlagsType(), static_cast<GstPluginAPIFlags>(0));
}

static void gst_plk_dec_init(GstPlkDec* self) {
    self->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkpad, sinkChain);
    gst_pad_set_event_function(self->sinkpad, sinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);

    self->srcpad = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_set_event_function(self->srcpad, srcEvent);
    gst_pad_set_query_function(self->srcpad, srcQuery);
    gst_pad_set_activatemode_function(self->srcpad, srcActivateMode);
    gst_pad_use_fixed_caps(self->srcpad);
    gst_element_add_pad(GST_ELEMENT(self), self->srcpad);

    self->file = gst_adapter_new();
    self->streamStart = nullptr;
    self->refused = false;
    self->name = new std::string();
    self->loops = DEFAULT_LOOPS;
    self->mutes = 0;
    self->player = nullptr;
    self->loadedSong = new std::shared_ptr<const Song>();
    self->endSample = FOREVER;
    self->position = 0;
    gst_segment_init(&self->segment, GST_FORMAT_TIME);
    self->segmentPending = true;
    self->tagsPending = false;
    self->segmentSeqnum = GST_SEQNUM_INVALID;
    self->eosSent = false;
}

GType plkDecoderGetType() {
    return gst_plk_dec_get_type();
}

gboolean registerPlkDecoder(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(plkdec_debug, "plkdec", 0, "Plonkbox 2 song decoder");
    return gst_element_register(plugin, "plkdec", GST_RANK_PRIMARY, plkDecoderGetType());
}
