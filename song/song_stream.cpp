// Parsing the song byte stream into a new song. The flags may announce more
// bytes than the stream holds; every byte past its end reads as 0, which is
// an empty step or a value of 0.
#include "song/song_stream.h"

namespace {

struct StreamReader {
    const uint8_t* bytes;
    int length;
    long position;
};

int32_t readByte(StreamReader& reader) {
    int32_t value = 0;
    if (reader.position >= 0 && reader.position < reader.length) value = reader.bytes[reader.position];
    ++reader.position;
    return value;
}

void readStep(StreamReader& reader, Step& step) {
    int32_t flags = readByte(reader);
    if (flags & STEP_HAS_KEY) step.key = readByte(reader);
    if (flags & STEP_HAS_VOLUME) step.volume = readByte(reader);
    if (flags & STEP_HAS_EFFECT) step.effect = readByte(reader);
    if (flags & STEP_HAS_PARAM) step.param = readByte(reader);
    if (flags & STEP_HAS_INSTRUMENT) step.instrument = readByte(reader);
}

}  // namespace

Song* parseSongStream(const uint8_t* stream, int streamLength) {
    Song* song = createSong();
    if (song == nullptr) return nullptr;
    StreamReader reader = {stream, streamLength < 0 ? 0 : streamLength, 0};
    for (Channel& channel : song->channels) {
        for (Step& step : channel.steps) readStep(reader, step);
        reader.position += CHANNEL_TRAILER_BYTES;
    }
    return song;
}
