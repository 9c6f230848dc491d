// Writes the three built-in drum samples (kick.wav, snare.wav, tom.wav).
//
// The committed WAV files are this program's output, byte for byte, on every
// machine: the noise comes from a fixed-seed xorshift generator and every
// curve is built from additions, multiplications and divisions only (no
// library sin or exp, whose last bits differ between C libraries).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/output_format.h"
#include "tools/common/wav_file.h"

namespace {

// The curves are computed in doubles.
constexpr double SAMPLES_PER_SECOND = static_cast<double>(SAMPLE_RATE);
constexpr double PI = 3.14159265358979323846;
constexpr size_t DATA_CHUNK_OFFSET = 36;

// --- deterministic building blocks -----------------------------------------

// Sine of x for |x| <= pi/2, Taylor series up to x^13 (error below 1e-9).
double sineNearZero(double x) {
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 6; ++k) {
        term = -term * x2 / (double)((2 * k) * (2 * k + 1));
        sum = sum + term;
    }
    return sum;
}

// Sine of a phase given in turns, 0 <= turns < 1.
double sineOfTurns(double turns) {
    double x = turns * 2.0 * PI;  // 0 .. 2pi
    if (x > PI) return -sineOfTurns(turns - 0.5);
    if (x > PI / 2.0) x = PI - x;
    return sineNearZero(x);
}

double wrapTurns(double turns) {
    while (turns >= 1.0) turns = turns - 1.0;
    return turns;
}

// Per-sample factor of an exponential decay with time constant `seconds`.
double decayFactor(double seconds) { return 1.0 - 1.0 / (seconds * SAMPLES_PER_SECOND); }

uint32_t noiseState;

void seedNoise(uint32_t seed) { noiseState = seed; }

// White noise in [-1, 1) from a 32-bit xorshift generator.
double nextNoise() {
    uint32_t x = noiseState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noiseState = x;
    return (double)x / 2147483648.0 - 1.0;
}

// Cubic soft clip: linear near 0, reaching exactly +-1 from |x| >= 1 on.
double softClip(double x) {
    if (x >= 1.0) return 1.0;
    if (x <= -1.0) return -1.0;
    return 1.5 * (x - x * x * x / 3.0);
}

// Rounds to the nearest 16-bit value, clipping to the range; +-1.0 give its
// two ends.
int16_t roundAndClipToPcm16(double v) {
    double scaled = v * 32768.0;
    if (scaled >= 32767.0) return 32767;
    if (scaled <= -32768.0) return -32768;
    double rounded = scaled + 0.5;
    int truncated = (int)rounded;  // within -32768 .. 32767 here
    if ((double)truncated > rounded) truncated = truncated - 1;
    return (int16_t)truncated;
}

// A few samples of rise, so the hit starts without a step.
double attackGain(size_t n, size_t attackSamples) {
    if (n >= attackSamples) return 1.0;
    return (double)(n + 1) / (double)(attackSamples + 1);
}

// A linear fade over the last `fadeSamples`, ending exactly at 0.
double fadeGain(size_t n, size_t length, size_t fadeSamples) {
    size_t remaining = length - 1 - n;
    if (remaining >= fadeSamples) return 1.0;
    return (double)remaining / (double)fadeSamples;
}

// --- the three drums -------------------------------------------------------

// Low sine falling quickly from 150 Hz to 50 Hz, driven into the clipper so
// that its first cycles sit at full scale, with a noise click on top.
std::vector<int16_t> makeKick() {
    const size_t length = 1853;
    std::vector<int16_t> out(length);
    seedNoise(0x4B1C4B1Cu);
    double phase = 0.0;
    double sweep = 1.0;
    double body = 1.0;
    double click = 1.0;
    const double sweepDecay = decayFactor(0.009);
    const double bodyDecay = decayFactor(0.022);
    const double clickDecay = decayFactor(0.0009);
    for (size_t n = 0; n < length; ++n) {
        double frequency = 50.0 + 100.0 * sweep;
        double tone = sineOfTurns(phase) * body * 2.6;
        double hit = nextNoise() * click * 0.7;
        double shaped = (tone + hit) * attackGain(n, 3) * fadeGain(n, length, 320);
        out[n] = roundAndClipToPcm16(softClip(shaped));
        phase = wrapTurns(phase + frequency / SAMPLES_PER_SECOND);
        sweep = sweep * sweepDecay;
        body = body * bodyDecay;
        click = click * clickDecay;
    }
    return out;
}

// Band-limited noise (high-passed around 1 kHz, low-passed around 9 kHz)
// over a short 200 Hz body with a second, inharmonic partial.
std::vector<int16_t> makeSnare() {
    const size_t length = 3388;
    std::vector<int16_t> out(length);
    seedNoise(0x5A4E5A4Eu);
    double phaseLow = 0.0;
    double phaseHigh = 0.0;
    double toneEnvelope = 1.0;
    double noiseEnvelope = 1.0;
    double highPassed = 0.0;
    double previousNoise = 0.0;
    double lowPassed = 0.0;
    const double toneDecay = decayFactor(0.011);
    const double noiseDecay = decayFactor(0.019);
    const double highPassPole = 0.87;  // about 900 Hz
    const double lowPassGain = 0.72;   // about 9 kHz
    for (size_t n = 0; n < length; ++n) {
        double white = nextNoise();
        highPassed = highPassPole * (highPassed + white - previousNoise);
        previousNoise = white;
        lowPassed = lowPassed + lowPassGain * (highPassed - lowPassed);
        double tone = (sineOfTurns(phaseLow) * 0.55 + sineOfTurns(phaseHigh) * 0.22) * toneEnvelope;
        double noise = lowPassed * 1.05 * noiseEnvelope;
        double shaped = (tone + noise) * attackGain(n, 2) * fadeGain(n, length, 256);
        out[n] = roundAndClipToPcm16(softClip(shaped));
        phaseLow = wrapTurns(phaseLow + (185.0 + 15.0 * toneEnvelope) / SAMPLES_PER_SECOND);
        phaseHigh = wrapTurns(phaseHigh + 331.0 / SAMPLES_PER_SECOND);
        toneEnvelope = toneEnvelope * toneDecay;
        noiseEnvelope = noiseEnvelope * noiseDecay;
    }
    return out;
}

// A mid sine sliding gently from 175 Hz to 125 Hz, a faint second harmonic
// for the skin, a soft stick click, and a long decay.
std::vector<int16_t> makeTom() {
    const size_t length = 9564;
    std::vector<int16_t> out(length);
    seedNoise(0x70A170A1u);
    double phase = 0.0;
    double overtonePhase = 0.0;
    double sweep = 1.0;
    double body = 1.0;
    double overtone = 1.0;
    double click = 1.0;
    const double sweepDecay = decayFactor(0.07);
    const double bodyDecay = decayFactor(0.065);
    const double overtoneDecay = decayFactor(0.02);
    const double clickDecay = decayFactor(0.0012);
    for (size_t n = 0; n < length; ++n) {
        double frequency = 125.0 + 50.0 * sweep;
        double tone = sineOfTurns(phase) * body * 0.85 + sineOfTurns(overtonePhase) * overtone * 0.18;
        double hit = nextNoise() * click * 0.25;
        double shaped = (tone + hit) * attackGain(n, 6) * fadeGain(n, length, 900);
        out[n] = roundAndClipToPcm16(softClip(shaped));
        phase = wrapTurns(phase + frequency / SAMPLES_PER_SECOND);
        overtonePhase = wrapTurns(overtonePhase + 2.0 * frequency / SAMPLES_PER_SECOND);
        sweep = sweep * sweepDecay;
        body = body * bodyDecay;
        overtone = overtone * overtoneDecay;
        click = click * clickDecay;
    }
    return out;
}

// --- the file --------------------------------------------------------------

// The project's WAV header (PCM, mono, 44100 Hz, 16 bits: a 16-byte format
// chunk, the data chunk at offset 36) and the samples.
std::vector<uint8_t> encodeWav(const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * BYTES_PER_SAMPLE);
    std::vector<uint8_t> bytes(WAV_HEADER_BYTES + dataBytes);
    makeWavHeader(bytes.data(), dataBytes, SAMPLE_RATE, OUTPUT_CHANNELS, BITS_PER_SAMPLE);
    putSamples(samples.data(), samples.size(), bytes.data() + WAV_HEADER_BYTES);
    return bytes;
}

// The player finds the data chunk by searching for the first "d"; nothing
// before the chunk may contain that byte.
bool dataChunkIsFirstD(const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < DATA_CHUNK_OFFSET; ++i)
        if (bytes[i] == 'd') return false;
    return std::memcmp(bytes.data() + DATA_CHUNK_OFFSET, "data", 4) == 0;
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

bool writeDrum(const char* outDir, const char* name, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes = encodeWav(samples);
    if (!dataChunkIsFirstD(bytes)) {
        std::fprintf(stderr, "make_drums: %s: a byte before the data chunk is 'd'\n", name);
        return false;
    }
    std::string path = std::string(outDir) + "/" + name;
    if (!writeFile(path.c_str(), bytes)) {
        std::fprintf(stderr, "make_drums: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

void printUsage(FILE* to) {
    std::fprintf(to,
                 "usage: make_drums OUTDIR\n"
                 "Writes the built-in drum samples kick.wav, snare.wav and tom.wav\n"
                 "(PCM, mono, 44100 Hz, 16 bits) into the existing directory OUTDIR.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        printUsage(stderr);
        return 2;
    }
    const char* outDir = argv[1];
    bool ok = writeDrum(outDir, "kick.wav", makeKick()) && writeDrum(outDir, "snare.wav", makeSnare()) &&
              writeDrum(outDir, "tom.wav", makeTom());
    return ok ? 0 : 1;
}
