// Song contents that push the player to its edges, each with the outcome
// the player gives it. Every song is loaded from a file made by the packer
// and played with the renderer directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/renderer.h"
#include "engine/sample_bank.h"
#include "engine/sample_conversion.h"
#include "song/song_file.h"
#include "song/song_stream.h"
#include "song/song_text.h"
#include "tests/support/fixtures.h"
#include "tests/support/messages.h"
#include "tests/support/render_fixture.h"

namespace {

// The largest mix while every volume is at most 255: three voices of 8191
// and a drum of 0.25 * 32768.
constexpr double FULL_SCALE_MIX = 3 * 8191 + 8192;
constexpr int64_t SAMPLES_PER_SECOND = 44100;

int64_t patternSamples(int speed) {
    return int64_t{SAMPLES_PER_TICK} * speed * ROWS_PER_PATTERN;
}

bool convertsToInt32(double mix) {
    return std::isfinite(mix) && mix > -2147483649.0 && mix < 2147483648.0;
}

// The low 16 bits of the mix truncated to 32 bits, as a signed sample.
int16_t wrappedSample(double mix) {
    const uint32_t low = static_cast<uint32_t>(static_cast<int32_t>(mix)) & 0xFFFFu;
    return static_cast<int16_t>(low >= 0x8000u ? static_cast<int32_t>(low) - 0x10000 : static_cast<int32_t>(low));
}

class BadInputSong : public testing::Test, protected RenderRun {
protected:
    static void SetUpTestSuite() { loadDrumSamples(nullptr); }
    void SetUp() override { clearShownMessages(); }

    // Loads the file text; the song becomes the one the test renders.
    Song& load(const std::string& text) {
        TempFile file("song.plk", text);
        Song* loaded = nullptr;
        EXPECT_EQ(loadSongFile(file.path.c_str(), &loaded), 0);
        EXPECT_TRUE(shownMessages().empty());
        playOwned(loaded);
        if (loaded == nullptr) {
            ADD_FAILURE() << "no song";
            static Song none{};
            return none;
        }
        return *loaded;
    }

    // Renders `count` samples and hands each to `check`; stops at the first
    // failed check so a broken song reports once, not millions of times.
    void render(int64_t count, const std::function<bool(int64_t, double)>& check) {
        int32_t done = 0;
        for (int64_t n = 0; n < count; ++n) {
            if (!check(n, renderSample(state, &done))) return;
        }
    }

    // Renders `count` samples; the number that were not exactly 0.
    int64_t renderSilently(int64_t count) {
        int32_t done = 0;
        int64_t loud = 0;
        for (int64_t n = 0; n < count; ++n) loud += renderSample(state, &done) != 0.0 ? 1 : 0;
        return loud;
    }

    void setSynthMuted(bool muted) {
        for (int c = CHANNEL_A; c <= CHANNEL_BASS; ++c) settings.mute[c].store(muted ? 1 : 0);
    }

    static bool withinFullScale(int64_t n, double mix) {
        EXPECT_TRUE(std::isfinite(mix) && std::fabs(mix) <= FULL_SCALE_MIX) << "sample " << n << ": " << mix;
        return std::isfinite(mix) && std::fabs(mix) <= FULL_SCALE_MIX;
    }
};

Step fullStep() { return makeStep(0xFF, 0xFF, 0xFF, 0xFF, 0xFF); }

// 1280 bytes of 0xFF: each step is six of them, flags 0xFF and five values
// of 255. The zlib data inflates to 2560 bytes of UTF-8, of which the
// inflated buffer holds 1920, so the song is the first 960 stream bytes:
// A and B full, Bass full up to row 28, row 29 cut after its key (the
// bytes past the stream read as 0), everything after it empty.
TEST_F(BadInputSong, StreamFullOf0xFFLoadsTheBytesThatFitAndPlaysSilently) {
    Song& song = load(streamText(std::vector<uint8_t>(SONG_STREAM_SIZE, 0xFF)));
    Pattern expected = emptyPattern();
    for (int r = 0; r < ROWS_PER_PATTERN; ++r) {
        expected.steps[CHANNEL_A][r] = fullStep();
        expected.steps[CHANNEL_B][r] = fullStep();
    }
    for (int r = 0; r < 29; ++r) expected.steps[CHANNEL_BASS][r] = fullStep();
    expected.steps[CHANNEL_BASS][29] = makeStep(0xFF, 0, 0, 0, 0);
    EXPECT_TRUE(samePattern(patternOfSong(song), expected));

    // Key 255 plays pitch 0 on waveform 255, which sounds as silence; effect
    // 255 is no effect. The Drums channel has no note.
    render(2 * patternSamples(INITIAL_SPEED), [](int64_t n, double mix) {
        EXPECT_EQ(mix, 0.0) << "sample " << n;
        return mix == 0.0;
    });
}

// The same bytes given straight to the parser, where all 1280 of them count:
// the Drums channel's first 17 steps are full and its row 17 is cut after
// the key. Key 255 on the Drums channel plays slot 0.
TEST_F(BadInputSong, StreamFullOf0xFFParsedWholePlaysWithinFullScale) {
    const std::vector<uint8_t> stream(SONG_STREAM_SIZE, 0xFF);
    playOwned(parseSongStream(stream.data(), static_cast<int>(stream.size())));
    ASSERT_NE(owned, nullptr);
    const Channel& drums = owned->channels[CHANNEL_DRUMS];
    for (int r = 0; r < 17; ++r) EXPECT_TRUE(sameStep(drums.steps[r], fullStep())) << "row " << r;
    EXPECT_TRUE(sameStep(drums.steps[17], makeStep(0xFF, 0, 0, 0, 0)));
    EXPECT_TRUE(sameStep(drums.steps[18], makeStep()));

    bool drumHeard = false;
    render(2 * patternSamples(INITIAL_SPEED), [&](int64_t n, double mix) {
        drumHeard = drumHeard || mix != 0.0;
        return withinFullScale(n, mix);
    });
    EXPECT_EQ(drumHeard, sampleBank.slots[0].length > 0);
}

// Step v of the 256 (channel v / 64, row v % 64) has key v and instrument v.
// Keys 128 to 255 and waveforms 6 to 255 are outside their tables.
TEST_F(BadInputSong, KeysAndInstrumentsOfEveryByteValuePlayWithinFullScale) {
    Pattern pattern = emptyPattern();
    for (int v = 0; v < 256; ++v) pattern.steps[v / ROWS_PER_PATTERN][v % ROWS_PER_PATTERN] = makeStep(v, v);
    pattern.steps[CHANNEL_A][0].effect = 'F';
    pattern.steps[CHANNEL_A][0].param = 0x01;
    Song& song = load(songText(pattern));
    EXPECT_TRUE(samePattern(patternOfSong(song), pattern));

    bool heard = false;
    render(2 * patternSamples(1), [&](int64_t n, double mix) {
        heard = heard || mix != 0.0;
        EXPECT_EQ(toPcm16(mix), wrappedSample(mix)) << "sample " << n;
        return withinFullScale(n, mix);
    });
    EXPECT_TRUE(heard);
}

// Three square waves in step, each slid up to volume 1024: the mix reaches
// about three times full scale and the conversion wraps it, unclipped.
TEST_F(BadInputSong, VolumeSlidesPastThe16BitRangeWrapInTheConversion) {
    Pattern pattern = emptyPattern();
    for (int c = CHANNEL_A; c <= CHANNEL_BASS; ++c) {
        pattern.steps[c][0] = makeStep('Q', 1, NO_VOLUME, 'A', 0xF0);
        for (int r = 1; r < ROWS_PER_PATTERN; ++r) pattern.steps[c][r] = makeStep(0, 0, NO_VOLUME, 'A', 0);
    }
    pattern.steps[CHANNEL_DRUMS][0] = makeStep(0, 0, NO_VOLUME, 'F', 0x0F);
    Song& song = load(songText(pattern));

    double highest = 0.0;
    double lowest = 0.0;
    render(patternSamples(15) - 1, [&](int64_t n, double mix) {
        highest = std::fmax(highest, mix);
        lowest = std::fmin(lowest, mix);
        EXPECT_TRUE(convertsToInt32(mix)) << "sample " << n << ": " << mix;
        EXPECT_EQ(toPcm16(mix), wrappedSample(mix)) << "sample " << n << ": " << mix;
        return convertsToInt32(mix);
    });
    for (int c = CHANNEL_A; c <= CHANNEL_BASS; ++c) EXPECT_EQ(song.channels[c].volume, 1024) << c;
    EXPECT_GT(highest, 65536.0);
    EXPECT_LT(lowest, -65536.0);
}

struct FarSlide {
    const char* name;
    int32_t portamento;  // "1" carries the pitch offset up, "2" down
    int32_t targetKey;   // where the tone portamento brings the drum back
    double target;       // its pitch, the drum slot
};

void PrintTo(const FarSlide& slide, std::ostream* out) { *out << slide.name; }

class BadInputDrumsPitch : public BadInputSong, public testing::WithParamInterface<FarSlide> {};

// On the Drums channel, 32 rows of portamento 0xFF pile up a pitch offset
// of about 1142 semitones; a note with tone portamento then takes pitch +
// offset as its pitch, far outside the 16 slots, and slides back to its
// key. While the pitch is outside the bank the drum is silent and keeps
// its place; back on the key's slot it plays from the start.
TEST_P(BadInputDrumsPitch, IsSilentOutsideTheBankAndPlaysOnArrival) {
    const FarSlide& slide = GetParam();
    Pattern pattern = emptyPattern();
    for (int r = 0; r < 32; ++r) pattern.steps[CHANNEL_DRUMS][r] = makeStep(0, 0, NO_VOLUME, slide.portamento, 0xFF);
    pattern.steps[CHANNEL_DRUMS][32] = makeStep(slide.targetKey, 0, NO_VOLUME, '3', 0x08);
    for (int r = 33; r < 40; ++r) pattern.steps[CHANNEL_DRUMS][r] = makeStep(0, 0, NO_VOLUME, '3', 0);
    Song& song = load(songText(pattern));
    const Channel& drums = song.channels[CHANNEL_DRUMS];
    const DrumSlot& slot = sampleBank.slots[static_cast<int>(slide.target)];

    double farthest = 0.0;
    int64_t heardFrom = -1;
    render(patternSamples(INITIAL_SPEED), [&](int64_t n, double mix) {
        EXPECT_TRUE(std::isfinite(drums.pitch));
        farthest = std::fmax(farthest, std::fabs(drums.pitch));
        const bool outside = !(drums.pitch > -1.0 && drums.pitch < DRUM_SLOT_COUNT);
        if (outside) {
            EXPECT_EQ(mix, 0.0) << "sample " << n << " at pitch " << drums.pitch;
            return mix == 0.0;
        }
        if (farthest < 1000.0) return true;  // not yet carried out
        if (heardFrom < 0) {
            heardFrom = n;
            EXPECT_EQ(drums.pitch, slide.target) << "back in the bank at sample " << n;
        }
        if (n - heardFrom < slot.length) {
            EXPECT_EQ(mix, slot.samples[n - heardFrom] * 0.25) << "sample " << n;
            return mix == slot.samples[n - heardFrom] * 0.25;
        }
        return true;
    });
    EXPECT_GT(farthest, 1000.0);
    EXPECT_EQ(drums.pitch, slide.target);
    EXPECT_GE(heardFrom, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputDrumsPitch,
                         testing::Values(FarSlide{"FarAboveBackToSlot12", '1', 'Q', 12.0},
                                         FarSlide{"FarBelowBackToSlot0", '2', 'Z', 0.0}),
                         [](const testing::TestParamInfo<FarSlide>& info) { return info.param.name; });

// Speed 1 and portamento 0xFF on every row, with no note to reset the
// offset: over two hours A climbs about 1.8 million semitones (its phase
// step overflows within the first minute), B falls as far (its step
// becomes 0), Bass climbs at half the rate. Muted voices still run their
// effects, so the song is played muted and listened to for one second in
// every ten minutes, which keeps two hours of song time to seconds of test.
TEST_F(BadInputSong, PortamentoForTwoHoursStaysFiniteAndBounded) {
    Pattern pattern = emptyPattern();
    const int32_t effects[3] = {'1', '2', '1'};
    const int32_t params[3] = {0xFF, 0xFF, 0x80};
    for (int c = CHANNEL_A; c <= CHANNEL_BASS; ++c) {
        for (int r = 0; r < ROWS_PER_PATTERN; ++r) {
            pattern.steps[c][r] = makeStep(0, r == 0 ? c : 0, r == 0 ? 0xFE : NO_VOLUME, effects[c], params[c]);
        }
    }
    pattern.steps[CHANNEL_DRUMS][0] = makeStep(0, 0, NO_VOLUME, 'F', 0x01);
    Song& song = load(songText(pattern));

    const int64_t tenMinutes = 600 * SAMPLES_PER_SECOND;
    int64_t heard = 0;
    for (int window = 0; window < 12; ++window) {
        setSynthMuted(true);
        EXPECT_EQ(renderSilently(tenMinutes - SAMPLES_PER_SECOND), 0) << "window " << window;
        setSynthMuted(false);
        render(SAMPLES_PER_SECOND, [&](int64_t n, double mix) {
            heard += mix != 0.0 ? 1 : 0;
            return withinFullScale(window * tenMinutes + n, mix);
        });
    }
    EXPECT_GT(heard, 0);
    EXPECT_GT(song.channels[CHANNEL_A].pitchOffset, 1.5e6);
    EXPECT_LT(song.channels[CHANNEL_B].pitchOffset, -1.5e6);
    for (int c = CHANNEL_A; c <= CHANNEL_BASS; ++c) {
        EXPECT_TRUE(song.channels[c].oscPhase >= 0.0 && song.channels[c].oscPhase < 1.0) << c;
    }
}

}  // namespace
