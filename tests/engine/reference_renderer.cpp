// The plain renderer, written from the description of the player without
// looking at how the player's code is arranged.
#include "tests/engine/reference_renderer.h"

#include <cmath>

#include "engine/player_settings.h"
#include "engine/sample_bank.h"

namespace {

// Turns a Song into mix samples one at a time, keeping its progress in the Song, so each call
// carries on where the last one stopped. On the first sample of a tick the effects run and then,
// on tick 0, the row's steps are latched into the channels. The voices and the drum are summed
// next, and only then does the clock move. Results are compared bit for bit with another renderer,
// so regrouping the floating-point arithmetic can break the match.
double keyPitch(int32_t key) {
    static const char* const rows[3] = {"zsxdcvgbhnjm", "ZSXDCVGBHNJM", "Q2W3ER5T6Y7UI9O0P"};
    static const int lowest[3] = {-12, 0, 12};
    // A key outside the rows gives pitch 0, the same as 'Z'; 'P', the last in its row, gives 12 +
    // 16 = 28.
    if (key <= 0 || key >= 128) return 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; rows[r][i] != '\0'; ++i) {
            if (rows[r][i] == key) return lowest[r] + i;
        }
    }
    return 0.0;
}

void referenceStartRow(Song& song) {
    for (int c = 0; c < 4; ++c) {
        Channel& ch = song.channels[c];
        const Step& st = ch.steps[song.row];
        if ((st.key & 0xFF) != 0) {
            ch.drumPos = 0;
            double p = keyPitch(st.key);
            if (c == 2) p = p - 24;
            // A note under '3' sets a target instead of jumping: any leftover offset is folded
            // into the starting pitch, and the distance is kept to scale the slide.
            if (st.effect == '3') {
                double cur = ch.pitchOffset + ch.pitch;
                ch.pitch = cur;
                ch.slideTarget = p;
                ch.slideDistance = std::fabs(p - cur);
            } else {
                ch.pitch = p;
            }
            ch.pitchOffset = 0;
            ch.waveform = st.instrument;
            ch.volume = st.volume & 0xFF;
        } else {
            if (st.volume < 255) ch.volume = st.volume;
            if (st.instrument > 0) ch.waveform = st.instrument;
        }
        int e = st.effect;
        if (e == '0' || e == '1' || e == '2' || e == '3' || e == '4' || e == 'A' || e == 'C') {
            ch.effect = e;
            // A zero parameter keeps the earlier one, even one left by another effect.
            if (st.param != 0 || ch.param == 0) ch.param = st.param;
        } else if (e == 'D') {
            song.breakFlag = 1;
            ch.effect = -1;
        } else if (e == 'F') {
            song.speed = st.param & 0x0F;
            ch.effect = -1;
        } else {
            ch.effect = -1;
        }
        if (e != '4') {
            // Leaving a vibrato drops its offset; an offset left by '1' or '2' stays, since
            // vibPhase is then 0.
            if (ch.vibPhase != 0) ch.pitchOffset = 0;
            ch.vibPhase = 0;
        }
    }
}

void referenceTickEffects(Song& song) {
    for (int c = 0; c < 4; ++c) {
        Channel& ch = song.channels[c];
        int hi = (ch.param >> 4) & 0x0F;
        int lo = ch.param & 0x0F;
        if (ch.effect == '0') {
            int r = song.tick % 3;
            if (r == 1) ch.pitchOffset = hi;
            if (r == 2) ch.pitchOffset = lo;
            if (r == 0) ch.pitchOffset = 0;
        } else if (ch.effect == '1') {
            ch.pitchOffset += ch.param * 0.02;
        } else if (ch.effect == '2') {
            ch.pitchOffset -= ch.param * 0.02;
        } else if (ch.effect == '3') {
            // Param 11 over 12 semitones gives 11 * 12 / 110 = 1.2 per tick. Within one step of
            // the target the pitch lands on it exactly, so it can't overshoot.
            double s = ch.param * ch.slideDistance * 0.00909090909090909;
            if (ch.slideTarget - s > ch.pitch) {
                ch.pitch += s;
            } else if (ch.slideTarget + s < ch.pitch) {
                ch.pitch -= s;
            } else {
                ch.pitch = ch.slideTarget;
            }
        } else if (ch.effect == '4') {
            ch.pitchOffset = std::sin(2 * 3.141592653589793 * ch.vibPhase) * lo * 0.125;
            ch.vibPhase = std::fmod(hi * 0.016666666666666666 + ch.vibPhase, 1.0);
        } else if (ch.effect == 'A') {
            // The high nibble raises and the low one lowers, four units each: 0xF0 adds 60 per
            // tick.
            ch.volume += ((ch.param >> 2) & 0x3C) - (lo << 2);
            if (ch.volume < 0) ch.volume = 0;
            if (ch.volume > 1024) ch.volume = 1024;
        }
    }
}

double wave(int w, double p) {
    switch (w) {
        case 0: return 2 * std::fmod(p, 1.0) - 1;
        case 1: return p > 0.5 ? 0.7 : -0.7;
        case 2: return p > 0.25 ? 0.7 : -0.7;
        case 3: return p > 0.125 ? 0.7 : -0.7;
        case 4: return p > 0.0625 ? 0.7 : -0.7;
        case 5: return std::sin(2 * 3.141592653589793 * p);
        default: return 0.0;
    }
}

}  // namespace

double referenceRenderSample(Song& song, const PlayerSettings& settings, int32_t* done) {
    if (song.sampleInTick == 0) {
        referenceTickEffects(song);
        if (song.tick == 0) referenceStartRow(song);
    }
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) {
        if (settings.mute[c].load() != 0) continue;
        Channel& ch = song.channels[c];
        int w = ch.waveform;
        if (ch.effect == 'C' && (song.tick % 3 == 1 || song.tick % 3 == 2)) w = ch.param & 0x0F;
        if (c == 2) {
            if (w == 0) {
                w = 5;
            } else if (w == 5) {
                w = 0;
            }
        }
        double v = wave(w, ch.oscPhase);
        sum += v * (ch.volume * 0.00392156862745098) * 8191;
        double phase = std::fmod(std::pow(1.05946309, ch.pitchOffset + ch.pitch) * 0.0059325524943310655 + ch.oscPhase, 1.0);
        // When pow() overflows, fmod of infinity is NaN; storing it would spoil every later phase.
        if (std::isfinite(phase)) ch.oscPhase = phase;
    }
    Channel& drums = song.channels[3];
    // The range is checked before the cast because converting NaN or a huge double to int is
    // undefined. -0.5 truncates to slot 0.
    if (drums.pitch > -1.0 && drums.pitch < 16.0) {
        int slot = static_cast<int>(drums.pitch);
        if (drums.drumPos < sampleBank.slots[slot].length && settings.mute[3].load() == 0) {
            sum += sampleBank.slots[slot].samples[drums.drumPos] * 0.25;
            drums.drumPos += 1;
        }
    }
    song.sampleInTick += 1;
    if (song.sampleInTick == 882) {
        song.tick = static_cast<int32_t>(static_cast<uint32_t>(song.tick) + 1u);
        song.sampleInTick = 0;
    }
    // With speed 0 this holds at every sample while tick is 0, so rows race by unlatched until the
    // tick becomes 1.
    if (song.tick == song.speed) {
        song.row += 1;
        if (song.breakFlag == 1) song.row = 64;
        song.tick = 0;
    }
    if (song.row == 64) {
        if (settings.playOnce.load() != 0) *done = 1;
        song.row = 0;
        song.breakFlag = 0;
    }
    return sum;
}
