/*
 * Takes decodeSongText through its stages: finding the marker in a text, decoding the base64,
 * inflating, and folding two-byte forms back into single bytes. The decode helper runs it on a
 * buffer filled with 0xEE, so the tests can see that the part after the stream is zeroed. Most
 * inputs are packed by the fixtures, streamText for a song stream and inflatedText for bytes that
 * must come out of inflation exactly as given. Damaged or oversized data is expected to keep the
 * part that came through.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "song/song_text.h"
#include "tests/support/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    int length;
    Bytes stream;  // the whole buffer
};

Decoded decode(const std::string& text) {
    Bytes stream(SONG_STREAM_SIZE, 0xEE);
    int length = decodeSongText(text.data(), text.size(), stream.data());
    return {length, stream};
}

// The length must lie between 0 and the size of bytes, as nothing here checks it.
Bytes prefix(const Bytes& bytes, int length) {
    return Bytes(bytes.begin(), bytes.begin() + length);
}

// A stream of every kind of step, bytes of 0x80 and above included.
Bytes sampleStream() {
    Pattern pattern = busyPattern(7);
    pattern.steps[CHANNEL_DRUMS][1] = makeStep(0xE9, 0x80, 0xC4, 0xFF, 0x99);
    return songStream(pattern);
}

// Incompressible bytes below 0x80, which the fold copies one for one.
Bytes noise(size_t length, unsigned seed) {
    Bytes bytes(length);
    for (uint8_t& b : bytes) {
        // A fixed seed gives the same bytes on each run. The mask keeps them below 0x80.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>((seed >> 16) & 0x7F);
    }
    return bytes;
}

TEST(DecodeSongText, DecodesPackedData) {
    Bytes stream = sampleStream();
    Decoded d = decode(streamText(stream));
    // Comparing whole vectors checks the length as well as the bytes.
    EXPECT_EQ(prefix(d.stream, d.length), stream);
}

TEST(DecodeSongText, BytesPastTheStreamAreZero) {
    Bytes stream = sampleStream();
    Decoded d = decode(streamText(stream));
    // Keeps the subtraction below from reaching zero or less, where the comparison would show
    // nothing.
    ASSERT_LT(d.length, SONG_STREAM_SIZE);
    EXPECT_EQ(Bytes(d.stream.begin() + d.length, d.stream.end()), Bytes(SONG_STREAM_SIZE - d.length, 0));
}

// One way of wrapping the same packed stream: text before it, the padding at its end, and text
// after it.
struct TextForm {
    const char* name;
    std::string before;
    const char* pad;
    std::string after;
};

// Every form in which the player finds the whole stream.
const TextForm READABLE_FORMS[] = {
    {"plain", "", "*", ""},
    {"text and decoys before", "eNa eN\x80 e-N eNn eN", "*", ""},
    {"equals sign as pad", "", "=", ""},
    {"no padding", "", "", ""},
    {"no padding, line break after", "", "", "\n"},
    {"line break after", "", "*", "\r\n"},
    {"text after", "", "*", " and the rest eNoooo"},
};

class ReadableForm : public testing::TestWithParam<TextForm> {};

TEST_P(ReadableForm, GivesTheWholeStream) {
    const TextForm& form = GetParam();
    Bytes stream = sampleStream();
    Decoded d = decode(form.before + streamText(stream, 9, form.pad) + form.after);
    EXPECT_EQ(prefix(d.stream, d.length), stream);
}

INSTANTIATE_TEST_SUITE_P(Forms, ReadableForm, testing::ValuesIn(READABLE_FORMS));

TEST(DecodeSongText, FirstMarkerWinsEvenWhenItIsNoData) {
    // "eNz" is taken as the marker and "!" is outside the alphabet, so decoding ends at once. The
    // good song behind it is not tried.
    Decoded d = decode("eNz! " + streamText(sampleStream()));
    EXPECT_EQ(d.length, 0);
    EXPECT_EQ(d.stream, Bytes(SONG_STREAM_SIZE, 0));
}

TEST(DecodeSongText, NoMarkerDecodesNothing) {
    Bytes stream = sampleStream();
    std::string text = streamText(stream);
    // Turns the leading "eN" into "eM", while the rest of the data stays good.
    text[1] = 'M';
    Decoded d = decode(text);
    EXPECT_EQ(d.length, 0);
    EXPECT_EQ(d.stream, Bytes(SONG_STREAM_SIZE, 0));
}

TEST(DecodeSongText, MarkerMustLieWithinTheText) {
    std::string text = "xxeNq";
    // Leaves "xxeN": the marker's third character lies beyond the text, so there is no marker.
    Decoded d = decode(text.substr(0, 4));
    EXPECT_EQ(d.length, 0);
}

TEST(DecodeSongText, DefaultZlibLevelIsNotFound) {
    // The search depends on the zlib header. Level 9 starts with 78 DA, which is "eN" in base64;
    // the default level starts with 78 9C, which is "eJ".
    Decoded d = decode(streamText(sampleStream(), Z_DEFAULT_COMPRESSION));
    EXPECT_EQ(d.length, 0);
    EXPECT_EQ(d.stream, Bytes(SONG_STREAM_SIZE, 0));
}

TEST(DecodeSongText, StoredE9ComesBackAsOneByte) {
    std::string text = streamText({0x41, 0xE9, 0x42});
    Decoded d = decode(text);
    EXPECT_EQ(prefix(d.stream, d.length), (Bytes{0x41, 0xE9, 0x42}));
}

// inflated is what comes out of inflation, and stream is what folding must make of it.
struct FoldCase {
    const char* name;
    Bytes inflated;
    Bytes stream;
};

// The lead gives its two low bits as the top of the result, and the next byte its six low bits.
// For C3 A9 that is 0xC0 | 0x29 = 0xE9, for C4 80 it is 0, and for C3 41 it is 0xC0 | 0x01 = 0xC1,
// after which 7F is copied.
const FoldCase FOLD_CASES[] = {
    {"C3 A9 is E9", {0xC3, 0xA9}, {0xE9}},
    {"C4 80 is 00", {0xC4, 0x80}, {0x00}},
    {"C2 80 is 80", {0xC2, 0x80}, {0x80}},
    {"only two low bits of the lead count", {0xF3, 0xBF}, {0xFF}},
    {"lead byte at the end combines with 0", {0x41, 0x42, 0xC3}, {0x41, 0x42, 0xC0}},
    {"a lead takes any byte after it", {0xC3, 0x41, 0x7F}, {0xC1, 0x7F}},
};

class Fold : public testing::TestWithParam<FoldCase> {};

TEST_P(Fold, CombinesTwoByteForms) {
    Decoded d = decode(inflatedText(GetParam().inflated));
    EXPECT_EQ(prefix(d.stream, d.length), GetParam().stream);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fold, testing::ValuesIn(FOLD_CASES));

TEST(DecodeSongText, DataPastTheCompressedBufferKeepsWhatInflates) {
    // Bytes of all values: half of them take two bytes of UTF-8, and the
    // compressed data passes 1280 bytes.
    Bytes stream = noise(1100, 3);
    // Sets the top bit of every second byte: 550 of the 1100 then take two bytes, so 1650 bytes go
    // into the compressor.
    for (size_t i = 0; i < stream.size(); i += 2) stream[i] |= 0x80;
    std::string text = streamText(stream);
    // 1280 bytes are about 1706 base64 characters. The 8 more leave room for padding, so the text
    // surely holds more than that.
    ASSERT_GT(text.size(), 1280u * 4 / 3 + 8) << "the fixture must decode past 1280 bytes";
    Decoded d = decode(text);
    EXPECT_GT(d.length, 800);
    EXPECT_LT(d.length, 1100);
    // The last byte may be a lead byte whose partner was not inflated.
    EXPECT_EQ(prefix(d.stream, d.length - 1), prefix(stream, d.length - 1));
}

TEST(DecodeSongText, FoldStopsAtTheStreamBuffer) {
    // Equal bytes compress to very little, so here it is the stream buffer that sets the limit and
    // not the compressed data.
    Bytes inflated(3000, 0x11);
    Decoded d = decode(inflatedText(inflated));
    EXPECT_EQ(d.length, SONG_STREAM_SIZE);
    EXPECT_EQ(d.stream, Bytes(SONG_STREAM_SIZE, 0x11));
}

TEST(DecodeSongText, FullInflatedBufferOfPairsFoldsToItsBytes) {
    Bytes inflated;
    // Each pair folds to one byte, so a full inflated buffer gives half its size in stream bytes.
    for (int i = 0; i < 1000; ++i) inflated.insert(inflated.end(), {0xC3, 0xA9});
    Decoded d = decode(inflatedText(inflated));
    EXPECT_EQ(d.length, INFLATED_BUFFER_SIZE / 2);
    EXPECT_EQ(prefix(d.stream, d.length), Bytes(INFLATED_BUFFER_SIZE / 2, 0xE9));
}

TEST(DecodeSongText, CutShortDataKeepsWhatInflates) {
    // Noise hardly compresses, so half of the text holds roughly half of the bytes. A repetitive
    // input could inflate almost whole from its first half.
    Bytes inflated = noise(600, 5);
    std::string text = inflatedText(inflated);
    Decoded d = decode(text.substr(0, text.size() / 2));
    EXPECT_GT(d.length, 100);
    EXPECT_LT(d.length, 600);
    EXPECT_EQ(prefix(d.stream, d.length), prefix(inflated, d.length));
}

TEST(DecodeSongText, EmptyText) {
    Bytes stream(SONG_STREAM_SIZE, 0xEE);
    // A null text of length 0 is accepted, and the buffer is still zeroed over its 0xEE.
    EXPECT_EQ(decodeSongText(nullptr, 0, stream.data()), 0);
    EXPECT_EQ(stream, Bytes(SONG_STREAM_SIZE, 0));
}

}  // namespace
