/*
 * Feeds hand-made byte streams to parseSongStream and compares the steps that come out. A step is
 * a flag byte followed by the fields its low five bits announce, and after a channel's 64 steps
 * come 8 bytes that are skipped. The parse helpers turn a stream into a Pattern, which the tests
 * compare as a whole or step by step through expectStep.
 */
#include <gtest/gtest.h>

#include <vector>

#include "song/song_stream.h"
#include "tests/support/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length is separate from the vector's size, so a test can declare fewer bytes than the buffer
// holds. The null check uses EXPECT and a return, because ASSERT needs a function that returns
// void. The pattern is taken before the song is released.
Pattern parse(const Bytes& stream, int length) {
    Song* song = parseSongStream(stream.data(), length);
    EXPECT_NE(song, nullptr);
    if (song == nullptr) return emptyPattern();
    Pattern pattern = patternOfSong(*song);
    releaseSong(song);
    return pattern;
}

Pattern parse(const Bytes& stream) {
    return parse(stream, static_cast<int>(stream.size()));
}

// One channel of 64 empty steps and its 8 skipped bytes.
Bytes emptyChannel(uint8_t skipped = 0) {
    Bytes bytes(64, 0);
    bytes.insert(bytes.end(), 8, skipped);
    return bytes;
}

// The arguments follow the order key, instrument, volume, effect, param, which is not the order in
// the stream, where the instrument comes last.
void expectStep(const Step& step, int key, int instrument, int volume, int effect, int param) {
    EXPECT_EQ(step.key, key);
    EXPECT_EQ(step.instrument, instrument);
    EXPECT_EQ(step.volume, volume);
    EXPECT_EQ(step.effect, effect);
    EXPECT_EQ(step.param, param);
}

TEST(ParseSongStream, ZeroBytesGiveEmptySteps) {
    // 288 is four channels of 64 flag bytes and 8 skipped bytes. A zero flag byte is a whole step
    // with no fields.
    EXPECT_TRUE(samePattern(parse(Bytes(288, 0)), emptyPattern()));
}

TEST(ParseSongStream, AllFlagsReadFieldsInFileOrder) {
    // 0x1F sets all five flags. The bytes after it are key 0x5A, volume 0x40, which is 64, effect
    // 0x31, param 0x12 and instrument 2.
    Bytes stream = {0x1F, 0x5A, 0x40, 0x31, 0x12, 0x02};
    Pattern p = parse(stream);
    expectStep(p.steps[CHANNEL_A][0], 0x5A, 2, 64, 0x31, 0x12);
}

struct SingleFlag {
    uint8_t flags;
    int key, instrument, volume, effect, param;
};

TEST(ParseSongStream, EachFlagReadsOneField) {
    const SingleFlag cases[] = {
        {0x01, 0x99, 0, 255, -1, 0}, {0x02, 0, 0, 0x99, -1, 0}, {0x04, 0, 0, 255, 0x99, 0},
        {0x08, 0, 0, 255, -1, 0x99}, {0x10, 0, 0x99, 255, -1, 0},
    };
    for (const SingleFlag& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags));
        // The second step, 0x01 0x5A, checks how far the first one read: a byte too many or too
        // few and its key would not be 0x5A. The value 0x99 also shows that fields are not
        // sign-extended.
        Bytes stream = {c.flags, 0x99, 0x01, 0x5A};
        Pattern p = parse(stream);
        expectStep(p.steps[CHANNEL_A][0], c.key, c.instrument, c.volume, c.effect, c.param);
        expectStep(p.steps[CHANNEL_A][1], 0x5A, 0, 255, -1, 0);
    }
}

TEST(ParseSongStream, HighFlagBitsSelectNothing) {
    // 0xE0 announces no field and takes one byte; 0xE1 then acts like 0x01 and reads the key.
    Bytes stream = {0xE0, 0xE1, 0x5A};
    Pattern p = parse(stream);
    expectStep(p.steps[CHANNEL_A][0], 0, 0, 255, -1, 0);
    expectStep(p.steps[CHANNEL_A][1], 0x5A, 0, 255, -1, 0);
}

TEST(ParseSongStream, SkippedBytesHaveNoEffect) {
    Bytes withZeros = emptyChannel(0);
    Bytes withOnes = emptyChannel(0xFF);
    // Both streams go on with channel B's first step. If the 0xFF bytes were read as flags, they
    // would swallow it.
    for (Bytes* stream : {&withZeros, &withOnes}) stream->insert(stream->end(), {0x01, 0x51});
    Pattern p = parse(withOnes);
    EXPECT_TRUE(samePattern(p, parse(withZeros)));
    expectStep(p.steps[CHANNEL_B][0], 0x51, 0, 255, -1, 0);
}

TEST(ParseSongStream, BytesPastTheEndReadAsZero) {
    // The flags announce five bytes; only the key is there.
    Bytes stream = {0x1F, 0x5A, 0x77, 0x77, 0x77};
    // The 0x77 bytes are in the buffer but beyond the length, so they must not appear. The
    // announced fields become 0, not the 255 and -1 of fields that are not announced.
    Pattern p = parse(stream, 2);
    expectStep(p.steps[CHANNEL_A][0], 0x5A, 0, 0, 0, 0);
    Pattern rest = emptyPattern();
    rest.steps[CHANNEL_A][0] = p.steps[CHANNEL_A][0];
    EXPECT_TRUE(samePattern(p, rest));
}

TEST(ParseSongStream, NoBytesGiveAnEmptySong) {
    Bytes garbage(16, 0x1F);
    EXPECT_TRUE(samePattern(parse(garbage, 0), emptyPattern()));
    // A negative length counts as no bytes, although the buffer is full of flag bytes that would
    // read fields.
    EXPECT_TRUE(samePattern(parse(garbage, -5), emptyPattern()));
}

TEST(ParseSongStream, StepsOfEveryChannelInOrder) {
    Pattern pattern = busyPattern(11);
    EXPECT_TRUE(samePattern(parse(songStream(pattern)), pattern));
}

}  // namespace
