// plkdec: gathers a song file, then plays it from a task on its source pad.
//
// The player belongs to the source pad's stream lock: the task, seeks, the
// song's start and its release all hold it, and the task is only started
// while the pad is active (a song or a seek that comes as the pads go down
// starts nothing). Seeks only say where to go; the task gets there in steps
// short enough that a flush or a state change never waits long.
//
// Every sample position is kept as a sample count; times are derived from
// it (sample k starts at floor(k * 1 s / 44100)), so that the timestamps of
// consecutive buffers join up exactly and a seek to time T starts at the
// first sample whose time is T or later.
#include "gstreamer/plk_decoder.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/output_format.h"
#include "engine/player.h"
#include "engine/song_timeline.h"
#include "gstreamer/plk_stream_name.h"
#include "song/song_codec.h"

GST_DEBUG_CATEGORY_STATIC(plkdec_debug);
#define GST_CAT_DEFAULT plkdec_debug

namespace {

constexpr uint64_t FOREVER = UINT64_MAX;
// Samples per pushed buffer: about 93 ms.
constexpr int BUFFER_SAMPLES = 4096;
constexpr guint DEFAULT_LOOPS = 1;
// Each pass is found by running the song's clock; this many take a
// fraction of a second to count, and play for days.
constexpr guint MAX_LOOPS = 100000;
// Seeks go at most this far into the audio: past it, getting there would
// keep the task busy for minutes.
constexpr GstClockTime SEEK_LIMIT = 24 * 3600 * GST_SECOND;
// Samples the task runs through silently per step on the way to a seek's
// target: a few milliseconds of work, so that a flush or a state change
// that waits for the step waits no longer.
constexpr uint64_t SEEK_STEP = 1 << 18;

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

const GFlagsValue CHANNEL_VALUES[] = {
    {PLK_CHANNEL_A, "Channel A", "a"},
    {PLK_CHANNEL_B, "Channel B", "b"},
    {PLK_CHANNEL_BASS, "Bass channel", "bass"},
    {PLK_CHANNEL_DRUMS, "Drums channel", "drums"},
    {0, nullptr, nullptr},
};

// One channel name as `plk render --mute` spells it ("A", "Bass"), in any
// case, or GStreamer's long name; 0 when it names none.
guint channelFlagNamed(const gchar* name) {
    for (const GFlagsValue* value = CHANNEL_VALUES; value->value_nick != nullptr; ++value) {
        if (g_ascii_strcasecmp(name, value->value_nick) == 0 || g_ascii_strcasecmp(name, value->value_name) == 0) {
            return value->value;
        }
    }
    return 0;
}

// "A,Drums" as plk takes it, "bass+drums" as GStreamer writes flags, or a
// number; "" is no channel.
gboolean deserializeChannels(GValue* dest, const gchar* text) {
    guint flags = 0;
    gchar** names = g_strsplit_set(text, "+,|", -1);
    bool good = true;
    for (gchar** name = names; *name != nullptr && good; ++name) {
        g_strstrip(*name);
        if (**name == '\0') continue;
        gchar* end = nullptr;
        const guint64 number = g_ascii_strtoull(*name, &end, 0);
        if (*end == '\0' && number <= (PLK_CHANNEL_A | PLK_CHANNEL_B | PLK_CHANNEL_BASS | PLK_CHANNEL_DRUMS)) {
            flags |= static_cast<guint>(number);
            continue;
        }
        const guint flag = channelFlagNamed(*name);
        good = flag != 0;
        flags |= flag;
    }
    g_strfreev(names);
    if (!good) return FALSE;
    g_value_set_flags(dest, flags);
    return TRUE;
}

gchar* serializeChannels(const GValue* value) {
    const guint flags = g_value_get_flags(value);
    if (flags == 0) return g_strdup("0");
    GString* text = g_string_new(nullptr);
    for (const GFlagsValue* known = CHANNEL_VALUES; known->value_nick != nullptr; ++known) {
        if ((flags & known->value) == 0) continue;
        if (text->len > 0) g_string_append_c(text, '+');
        g_string_append(text, known->value_nick);
    }
    return g_string_free(text, FALSE);
}

gint compareChannels(const GValue* a, const GValue* b) {
    return g_value_get_flags(a) == g_value_get_flags(b) ? GST_VALUE_EQUAL : GST_VALUE_UNORDERED;
}

GType channelFlagsType() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        GType made = g_flags_register_static("GstPlkDecChannels", CHANNEL_VALUES);
        // gst-launch and every "name=value" setting go through this, which
        // knows the names in any case and plk's separator too.
        static GstValueTable table = {};
        table.type = made;
        table.compare = compareChannels;
        table.serialize = serializeChannels;
        table.deserialize = deserializeChannels;
        gst_value_register(&table);
        g_once_init_leave(&type, made);
    }
    return type;
}

}  // namespace

// The element's C++ members, in one record that the instance owns: GObject
// allocates the instance as plain memory, so they are made in init and
// destroyed in finalize, once each. Which thread uses which is said at the
// instance's members below.
struct PlkDecPrivate {
    // Sink side (as `refused` below).
    std::vector<uint8_t> file;  // the song file as it arrives, in one block
    std::string name;           // the stream's name for messages, "" when unknown
    // Shared, under the object lock.
    std::string title;  // the title tag
    // The song's timeline, for counting its length when "loops" changes on
    // another thread; shared so that a state change may drop it meanwhile.
    std::shared_ptr<const SongTimeline> timeline;
};

struct GstPlkDec {
    GstElement parent;
    GstPad* sinkpad;
    GstPad* srcpad;
    PlkDecPrivate* priv;  // made in init, deleted in finalize

    // Sink side: upstream's streaming thread, and state changes while the
    // pads are down.
    bool refused;       // an error was posted; the rest of the input is dropped
    bool nameAsked;     // upstream was asked for its URI

    // Shared, under the object lock.
    GstEvent* streamStart;  // upstream's; null before it
    guint loops;
    guint mutes;            // PlkChannelFlags
    // From the end of upstream's stream to READY. Set, used and released
    // only under the source pad's stream lock (mutes are flags any thread
    // may set, under the object lock).
    Player* player;
    uint64_t endSample;     // where the stream ends, FOREVER when it does not
    uint64_t position;      // the next sample to push; the player catches up after a seek
    GstSegment segment;     // TIME, as last pushed or sought
    bool segmentPending;    // push the segment before the next buffer
    bool tagsPending;       // push the tags after it
    guint32 segmentSeqnum;  // of the seek that made it, or GST_SEQNUM_INVALID
    bool eosSent;

    // Whether the source pad is active, under taskLock: the task is started
    // only while it is, and deactivation clears it before stopping the task.
    GMutex taskLock;
    bool srcActive;
    // The same, under the object lock, for upstream's wait for the end.
    bool srcUp;
    GCond streamEnded;  // with the object lock: eosSent or srcUp changed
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

// Where the stream ends for `loops` passes (0: for ever, which ends only
// where the clock stops).
uint64_t endSampleFor(const SongTimeline& timeline, guint loops) {
    const StreamEnd end = streamEndOf(timeline, loops, ENDLESS_FROM_SAMPLES);
    const bool ends = end.kind == STREAM_ENDS_AFTER_PASSES || end.kind == STREAM_ENDS_WHERE_CLOCK_STOPS;
    return ends ? end.sample : FOREVER;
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
    return self->priv->name.empty() ? "the song" : self->priv->name.c_str();
}

// Sets where the stream ends for the song as loaded and the "loops" of the
// moment. Counting runs outside the lock, so that the task goes on
// meanwhile; when "loops" changed during it, it counts again, and when the
// song was dropped (a state change) it gives up.
void updateEnd(GstPlkDec* self, const std::shared_ptr<const SongTimeline>& timeline) {
    GST_OBJECT_LOCK(self);
    guint loops = self->loops;
    GST_OBJECT_UNLOCK(self);
    for (;;) {
        const uint64_t end = endSampleFor(*timeline, loops);
        GST_OBJECT_LOCK(self);
        if (self->priv->timeline != timeline) {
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

// Under the object lock.
GstTagList* songTags(const GstPlkDec* self, uint64_t endSample) {
    GstTagList* tags = gst_tag_list_new(GST_TAG_AUDIO_CODEC, CODEC_NAME, NULL);
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, self->priv->title.c_str(), NULL);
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

void streamLoop(gpointer data);

// The stream has reached its end, whose EOS the task pushes next: whoever
// waits for it is woken (and takes the stream lock, which the task holds
// until the EOS is out, before going on). Under the object lock.
void markEnded(GstPlkDec* self) {
    self->eosSent = true;
    g_cond_broadcast(&self->streamEnded);
}

// Starts the task unless the source pad is down or going down.
void startTask(GstPlkDec* self) {
    g_mutex_lock(&self->taskLock);
    if (self->srcActive) gst_pad_start_task(self->srcpad, streamLoop, self, nullptr);
    g_mutex_unlock(&self->taskLock);
}

// One step of the player towards `target` after a seek; false when it is
// there already. Under the stream lock.
bool catchUp(GstPlkDec* self, Player* player, uint64_t target) {
    const uint64_t at = playerPosition(player);
    if (at == target) return false;
    if (at > target) rewindPlayer(player);
    const uint64_t from = playerPosition(player);
    const uint64_t next = target - from > SEEK_STEP ? from + SEEK_STEP : target;
    if (seekPlayer(player, next) < next) {
        // Only a play-once song stops short, and this one never is: should
        // it all the same, the stream goes on from where the player is.
        GST_OBJECT_LOCK(self);
        self->position = playerPosition(player);
        GST_OBJECT_UNLOCK(self);
    }
    return true;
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
    const uint64_t target = self->position;
    GST_OBJECT_UNLOCK(self);
    if (catchUp(self, player, target)) return;

    GST_OBJECT_LOCK(self);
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
        markEnded(self);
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
        markEnded(self);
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
        markEnded(self);
        GST_OBJECT_UNLOCK(self);
        gst_pad_push_event(self->srcpad, gst_event_new_eos());
    } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(self, flow);
        gst_pad_push_event(self->srcpad, gst_event_new_eos());
    }
}

// --- sink pad: gathering the file --------------------------------------------

// The stream's name and title from upstream's URI (filesrc's, fdsrc's or
// whatever answers a URI query), asked once per stream.
void askUpstreamName(GstPlkDec* self) {
    if (self->nameAsked) return;
    self->nameAsked = true;
    gchar* uri = nullptr;
    GstQuery* query = gst_query_new_uri();
    if (gst_pad_peer_query(self->sinkpad, query)) gst_query_parse_uri(query, &uri);
    gst_query_unref(query);
    self->priv->name = plkNameFromUri(uri);
    const std::string title = plkTitleFromUri(uri);
    g_free(uri);
    GST_OBJECT_LOCK(self);
    self->priv->title = title;
    GST_OBJECT_UNLOCK(self);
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
    if (self->priv->file.empty()) {
        refuse(self, GST_STREAM_ERROR_WRONG_TYPE, "the file is empty");
        return false;
    }
    const MadePlayer made = makePlayer(self->priv->file.data(), self->priv->file.size(), REFUSE_DAMAGED_SONG_DATA);
    std::vector<uint8_t>().swap(self->priv->file);
    if (made.outcome == PLAYER_REFUSED) {
        const SongDataState state = made.report.state;
        refuse(self, state == SONG_DATA_NOT_FOUND ? GST_STREAM_ERROR_WRONG_TYPE : GST_STREAM_ERROR_DECODE,
               songDataStateText(state));
        return false;
    }
    Player* player = made.player;
    const std::shared_ptr<const SongTimeline> timeline(
        player != nullptr ? makeSongTimeline(playerTimeline(player)->loaded) : nullptr, releaseSongTimeline);
    if (!timeline) {
        releasePlayer(player);
        refuse(self, GST_STREAM_ERROR_DECODE, "out of memory");
        return false;
    }

    // Seeks take the stream lock too: none slips in between, and one that
    // came before the song says where to start (the task gets there).
    GST_PAD_STREAM_LOCK(self->srcpad);
    GST_OBJECT_LOCK(self);
    applyMutes(player, self->mutes);
    self->priv->timeline = timeline;
    GST_OBJECT_UNLOCK(self);
    updateEnd(self, timeline);

    GST_OBJECT_LOCK(self);
    const uint64_t end = self->endSample;
    uint64_t start = firstSampleFrom(self->segment.start);
    if (start > end) start = end;
    self->player = player;
    self->position = start;
    startSegmentAt(self->segment, start);
    self->segmentPending = true;
    self->tagsPending = true;
    self->eosSent = false;
    GST_OBJECT_UNLOCK(self);
    startTask(self);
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
    askUpstreamName(self);
    const size_t had = self->priv->file.size();
    const gsize size = gst_buffer_get_size(buffer);
    if (size > SONG_FILE_SIZE_LIMIT - had) {
        gst_buffer_unref(buffer);
        refuse(self, GST_STREAM_ERROR_DECODE, "the file is larger than " SONG_FILE_SIZE_LIMIT_TEXT ", far too big for a song");
        return GST_FLOW_ERROR;
    }
    // Copied into one growing block: a buffer kept as it came would cost
    // its own bookkeeping, far more than its bytes when they come one by one.
    try {
        self->priv->file.resize(had + size);
    } catch (const std::bad_alloc&) {
        gst_buffer_unref(buffer);
        refuse(self, GST_STREAM_ERROR_DECODE, "out of memory");
        return GST_FLOW_ERROR;
    }
    gst_buffer_extract(buffer, 0, self->priv->file.data() + had, size);
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

void resetStream(GstPlkDec* self);

// Whether `streamStart` opens a stream other than the one this decoder has
// taken a file from (the same event again, as after a flush, does not).
bool isAnotherStream(GstPlkDec* self, GstEvent* streamStart) {
    const gchar* id = nullptr;
    gst_event_parse_stream_start(streamStart, &id);
    GST_OBJECT_LOCK(self);
    const gchar* had = nullptr;
    if (self->streamStart != nullptr) gst_event_parse_stream_start(self->streamStart, &had);
    const bool another = had != nullptr && id != nullptr && g_strcmp0(had, id) != 0;
    GST_OBJECT_UNLOCK(self);
    return another;
}

void pauseTaskIfActive(GstPlkDec* self) {
    g_mutex_lock(&self->taskLock);
    if (self->srcActive) gst_pad_pause_task(self->srcpad);
    g_mutex_unlock(&self->taskLock);
}

// Holds upstream's thread until the song playing has been played out (or
// the pads go down), as a decoder that drains at the end of its input would.
void waitForTheEnd(GstPlkDec* self) {
    GST_OBJECT_LOCK(self);
    while (self->player != nullptr && !self->eosSent && self->srcUp) {
        g_cond_wait(&self->streamEnded, GST_OBJECT_GET_LOCK(self));
    }
    GST_OBJECT_UNLOCK(self);
}

// The end of the file: its song starts, unless it was refused or started
// already (one file per stream: a second end of it changes nothing).
bool finishTheFile(GstPlkDec* self) {
    GST_OBJECT_LOCK(self);
    const bool playing = self->player != nullptr;
    GST_OBJECT_UNLOCK(self);
    if (self->refused || playing) return true;
    askUpstreamName(self);
    return startSong(self);
}

gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    (void)pad;
    GstPlkDec* self = fromParent(parent);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
        gst_event_unref(event);
        return finishTheFile(self) ? TRUE : FALSE;
    case GST_EVENT_STREAM_START:
        if (isAnotherStream(self, event)) {
            // The next song of a playlist, sent through the same decoder
            // (decodebin3 does so, and may drop the end of the file before
            // it): the file gathered so far is all there is of this one,
            // which plays out before the next comes in as a stream of its
            // own.
            finishTheFile(self);
            waitForTheEnd(self);
            pauseTaskIfActive(self);
            resetStream(self);
        }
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

// One end of a seek in time: SET gives the time itself (below 0: `belowZero`),
// END counts from the stream's end (never before 0, and saturating rather
// than overflowing far past it), NONE keeps `current`.
GstClockTime seekPoint(GstSeekType type, gint64 value, gint64 end, GstClockTime current, GstClockTime belowZero) {
    switch (type) {
    case GST_SEEK_TYPE_SET:
        return value < 0 ? belowZero : static_cast<GstClockTime>(value);
    case GST_SEEK_TYPE_END: {
        gint64 sum = 0;
        if (__builtin_add_overflow(end, value, &sum)) sum = value < 0 ? 0 : G_MAXINT64;
        return sum < 0 ? 0 : static_cast<GstClockTime>(sum);
    }
    default:
        return current;
    }
}

// Where a seek starts and stops, in time (stop GST_CLOCK_TIME_NONE when it
// does not); false for a seek that asks what cannot be: an end that is not
// known, a start after its stop, or a start past SEEK_LIMIT. Under the
// object lock.
bool seekBounds(const GstPlkDec* self, GstSeekType startType, gint64 start, GstSeekType stopType, gint64 stop,
                GstClockTime* from, GstClockTime* to) {
    const bool endKnown = self->player != nullptr && self->endSample != FOREVER;
    const gint64 end = endKnown ? static_cast<gint64>(sampleTime(self->endSample)) : -1;
    if ((startType == GST_SEEK_TYPE_END || stopType == GST_SEEK_TYPE_END) && !endKnown) {
        GST_DEBUG_OBJECT(self, "seek refused: the stream's end is not known");
        return false;
    }
    *from = seekPoint(startType, start, end, self->segment.start, 0);
    *to = seekPoint(stopType, stop, end, self->segment.stop, GST_CLOCK_TIME_NONE);
    if (GST_CLOCK_TIME_IS_VALID(*to) && *from > *to) {
        GST_DEBUG_OBJECT(self, "seek refused: it starts after it stops");
        return false;
    }
    if (*from > SEEK_LIMIT) {
        GST_DEBUG_OBJECT(self, "seek refused: beyond %" GST_TIME_FORMAT, GST_TIME_ARGS(SEEK_LIMIT));
        return false;
    }
    return true;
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
    GstClockTime from, to;
    GST_OBJECT_LOCK(self);
    const bool possible = seekBounds(self, startType, start, stopType, stop, &from, &to);
    GST_OBJECT_UNLOCK(self);
    if (!possible) return FALSE;
    const guint32 seqnum = gst_event_get_seqnum(event);

    GstEvent* flushStart = gst_event_new_flush_start();
    gst_event_set_seqnum(flushStart, seqnum);
    gst_pad_push_event(self->srcpad, flushStart);
    gst_pad_pause_task(self->srcpad);
    GST_PAD_STREAM_LOCK(self->srcpad);

    // The task takes the player to the new position: the seek itself
    // returns at once, however far it goes.
    GST_OBJECT_LOCK(self);
    gboolean update = FALSE;
    gst_segment_do_seek(&self->segment, rate, GST_FORMAT_TIME, flags,
                        startType == GST_SEEK_TYPE_NONE ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET, from,
                        stopType == GST_SEEK_TYPE_NONE ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET, to, &update);
    const bool playing = self->player != nullptr;
    uint64_t target = firstSampleFrom(self->segment.position);
    if (playing && target > self->endSample) target = self->endSample;
    self->position = target;
    startSegmentAt(self->segment, target);
    self->segmentPending = true;
    self->tagsPending = playing;  // the flush may have cut them off
    self->segmentSeqnum = seqnum;
    self->eosSent = false;
    GST_OBJECT_UNLOCK(self);

    GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flushStop, seqnum);
    gst_pad_push_event(self->srcpad, flushStop);
    if (playing) startTask(self);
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
    GstPlkDec* self = fromParent(parent);
    if (mode != GST_PAD_MODE_PUSH) return FALSE;
    g_mutex_lock(&self->taskLock);
    self->srcActive = active;
    g_mutex_unlock(&self->taskLock);
    GST_OBJECT_LOCK(self);
    self->srcUp = active;
    g_cond_broadcast(&self->streamEnded);
    GST_OBJECT_UNLOCK(self);
    // Deactivation has flushed the pad; the task ends before the pad does,
    // and nothing starts it again until the pad is active.
    if (!active) return gst_pad_stop_task(pad);
    return TRUE;
}

// --- the element ---------------------------------------------------------------

// With the pads down (before READY_TO_PAUSED activates them, after
// PAUSED_TO_READY took them down), or on upstream's thread between two
// streams, the task paused.
void resetStream(GstPlkDec* self) {
    std::vector<uint8_t>().swap(self->priv->file);
    self->refused = false;
    self->nameAsked = false;
    self->priv->name.clear();
    // A seek from another thread may still hold the player.
    GST_PAD_STREAM_LOCK(self->srcpad);
    GST_OBJECT_LOCK(self);
    Player* player = self->player;
    self->player = nullptr;
    gst_event_replace(&self->streamStart, nullptr);
    self->priv->title = plkTitleFromUri(nullptr);
    self->priv->timeline.reset();
    self->endSample = FOREVER;
    self->position = 0;
    gst_segment_init(&self->segment, GST_FORMAT_TIME);
    self->segmentPending = true;
    self->tagsPending = false;
    self->segmentSeqnum = GST_SEQNUM_INVALID;
    self->eosSent = false;
    GST_OBJECT_UNLOCK(self);
    releasePlayer(player);
    GST_PAD_STREAM_UNLOCK(self->srcpad);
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
        const std::shared_ptr<const SongTimeline> timeline = self->priv->timeline;
        GST_OBJECT_UNLOCK(self);
        if (!timeline) break;
        updateEnd(self, timeline);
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
    gst_event_replace(&self->streamStart, nullptr);
    g_mutex_clear(&self->taskLock);
    g_cond_clear(&self->streamEnded);
    delete self->priv;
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
                          "Pattern passes before the end of the stream; 0 = loop for ever (not once, as "
                          "num-loops=0 means elsewhere in GStreamer); a song whose clock stops ends where it "
                          "stops",
                          0, MAX_LOOPS, DEFAULT_LOOPS, flags));
    g_object_class_install_property(
        objectClass, PROP_MUTE,
        g_param_spec_flags("mute", "Mute",
                           "Channels to silence: a, b, bass, drums in any case, joined by + or , (mute=bass+drums, "
                           "mute=A,Drums)",
                           channelFlagsType(), 0,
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

    self->priv = new PlkDecPrivate();
    self->priv->title = plkTitleFromUri(nullptr);
    self->streamStart = nullptr;
    self->refused = false;
    self->nameAsked = false;
    self->loops = DEFAULT_LOOPS;
    self->mutes = 0;
    self->player = nullptr;
    self->endSample = FOREVER;
    self->position = 0;
    gst_segment_init(&self->segment, GST_FORMAT_TIME);
    self->segmentPending = true;
    self->tagsPending = false;
    self->segmentSeqnum = GST_SEQNUM_INVALID;
    self->eosSent = false;
    g_mutex_init(&self->taskLock);
    self->srcActive = false;
    self->srcUp = false;
    g_cond_init(&self->streamEnded);
}

GType plkDecoderGetType() {
    return gst_plk_dec_get_type();
}

gboolean registerPlkDecoder(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(plkdec_debug, "plkdec", 0, "Plonkbox 2 song decoder");
    return gst_element_register(plugin, "plkdec", GST_RANK_PRIMARY, plkDecoderGetType());
}
