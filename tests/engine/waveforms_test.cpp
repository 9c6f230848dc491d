// The six waveforms and what lies outside the table.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/waveform_shapes.h"

namespace {

struct WaveCase {
    int w;
    double phase;
    double value;
};

// Waveforms 1 to 4 switch from -0.7 to 0.7 just after phases 0.5, 0.25, 0.125 and 0.0625; the
// threshold itself still belongs to the low part. Indexes outside 0 to 5, negative ones included,
// give 0.0.
TEST(Waveforms, ValuesAndThresholds) {
    const WaveCase cases[] = {
        {0, 0.0, -1.0},   {0, 0.25, -0.5},  {0, 0.5, 0.0},    {0, 0.75, 0.5},
        {1, 0.5, -0.7},   {1, 0.5000001, 0.7}, {1, 0.0, -0.7}, {1, 0.99, 0.7},
        {2, 0.25, -0.7},  {2, 0.26, 0.7},   {3, 0.125, -0.7}, {3, 0.13, 0.7},
        {4, 0.0625, -0.7}, {4, 0.07, 0.7},  {5, 0.0, 0.0},    {5, 0.25, 1.0},
        {6, 0.3, 0.0},    {255, 0.3, 0.0},  {-1, 0.3, 0.0},   {1000, 0.9, 0.0},
    };
    for (const WaveCase& c : cases) {
        EXPECT_EQ(waveform_shapes::value(c.w, c.phase), c.value) << "waveform " << c.w << " phase " << c.phase;
    }
}

TEST(Waveforms, SawtoothAndSineAreTheFormulas) {
    for (int i = 0; i < 1000; ++i) {
        const double p = i / 1000.0 + 0.000123;
        EXPECT_EQ(waveform_shapes::TABLE[0](p), 2 * std::fmod(p, 1.0) - 1);
        EXPECT_EQ(waveform_shapes::TABLE[5](p), std::sin(2 * 3.141592653589793 * p));
    }
    EXPECT_EQ(waveform_shapes::TABLE[0](1.25), 2 * std::fmod(1.25, 1.0) - 1);
    // fmod keeps the sign of its first argument, so phase -0.25 gives 2 * -0.25 - 1 = -1.5, below
    // the -1 to 1 of positive phases. The phase 1.25 above wraps to 0.25 and gives -0.5.
    EXPECT_EQ(waveform_shapes::TABLE[0](-0.25), 2 * std::fmod(-0.25, 1.0) - 1);
}

}  // namespace
