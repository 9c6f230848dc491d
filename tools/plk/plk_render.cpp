// plk render: the samples the plug-in's decode thread would write, as a WAV
// file. The song is loaded and played by the player's own code; only the
// stopping rule and the file around the samples belong to this command.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "engine/block_renderer.h"
#include "engine/player_settings.h"
#include "engine/renderer.h"
#include "engine/sample_bank.h"
#include "engine/sample_conversion.h"
#include "song/song.h"
#include "song/song_file.h"
#include "tools/plk/commands.h"
#include "tools/plk/input_file.h"

namespace {

const char* const RENDER_USAGE =
    "usage: plk render SONG.plk OUT.wav [--loops N | --samples N] [--mute LIST]\n"
    "\n"
    "Renders the song as the player plays it, to a 44100 Hz mono 16-bit PCM WAV\n"
    "file (OUT.wav '-' writes it to standard output).\n"
    "\n"
    "  --loops N     stop right after the sample at which the pattern ends for\n"
    "                the N-th time (default 1)\n"
    "  --samples N   render exactly N samples, looping the pattern as needed\n"
    "  --mute LIST   silence channels, a comma-separated list of A, B, Bass, Drums\n"
    "  --exact       render one sample at a time the straightforward way, for\n"
    "                checking the faster block renderer (the same samples)\n"
    "  --help        show this help\n"
    "\n"
    "Exit status: 0 done, 1 the song cannot be read or never ends, 2 bad arguments.\n";

constexpr uint32_t SAMPLE_RATE = 44100;
constexpr uint32_t WAV_HEADER_BYTES = 44;
// The RIFF size field counts everything after its first 8 bytes.
constexpr uint64_t MAX_WAV_SAMPLES = (0xFFFFFFFFull - (WAV_HEADER_BYTES - 8)) / 2;
constexpr size_t WRITE_CHUNK_SAMPLES = 16384;

enum StopRule { STOP_AFTER_LOOPS, STOP_AFTER_SAMPLES };

struct RenderOptions {
    const char* songPath;
    const char* outPath;
    StopRule stopRule;
    uint64_t count;  // loops or samples
    bool mute[CHANNEL_COUNT];
    bool exact;  // one renderSample call per sample instead of blocks
};

int usageError(const char* problem) {
    std::fprintf(stderr, "plk render: %s\n\n%s", problem, RENDER_USAGE);
    return 2;
}

bool parseCount(const char* text, uint64_t* value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *value = parsed;
    return true;
}

bool sameName(const char* a, size_t aLength, const char* b) {
    if (std::strlen(b) != aLength) return false;
    for (size_t i = 0; i < aLength; ++i) {
        char c = a[i];
        char d = b[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
        if (c != d) return false;
    }
    return true;
}

bool parseMuteList(const char* list, bool mute[CHANNEL_COUNT]) {
    static const char* const NAMES[CHANNEL_COUNT] = {"A", "B", "Bass", "Drums"};
    const char* at = list;
    for (;;) {
        const char* comma = std::strchr(at, ',');
        const size_t length = comma ? static_cast<size_t>(comma - at) : std::strlen(at);
        bool known = false;
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            if (sameName(at, length, NAMES[c])) {
                mute[c] = true;
                known = true;
            }
        }
        if (!known) return false;
        if (comma == nullptr) return true;
        at = comma + 1;
    }
}

// 0 when the options are good, else the exit status (after the message).
int parseOptions(int argc, char** argv, RenderOptions* options, bool* helpShown) {
    *options = RenderOptions{nullptr, nullptr, STOP_AFTER_LOOPS, 1, {false, false, false, false}, false};
    bool haveLoops = false;
    bool haveSamples = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(RENDER_USAGE, stdout);
            *helpShown = true;
            return 0;
        }
        if (std::strcmp(arg, "--exact") == 0) {
            options->exact = true;
            continue;
        }
        const bool isOption = std::strncmp(arg, "--", 2) == 0;
        const bool takesValue = std::strcmp(arg, "--loops") == 0 || std::strcmp(arg, "--samples") == 0 ||
                                std::strcmp(arg, "--mute") == 0;
        if (isOption && !takesValue) {
            std::fprintf(stderr, "plk render: unknown option '%s'\n\n%s", arg, RENDER_USAGE);
            return 2;
        }
        if (takesValue && i + 1 >= argc) return usageError("an option lacks its value");
        if (std::strcmp(arg, "--loops") == 0) {
            if (!parseCount(argv[++i], &options->count) || options->count == 0)
                return usageError("--loops needs a whole number of at least 1");
            haveLoops = true;
            options->stopRule = STOP_AFTER_LOOPS;
        } else if (std::strcmp(arg, "--samples") == 0) {
            if (!parseCount(argv[++i], &options->count) || options->count > MAX_WAV_SAMPLES)
                return usageError("--samples needs a whole number from 0 to 2147483629");
            haveSamples = true;
            options->stopRule = STOP_AFTER_SAMPLES;
        } else if (std::strcmp(arg, "--mute") == 0) {
            if (!parseMuteList(argv[++i], options->mute))
                return usageError("--mute takes a comma-separated list of A, B, Bass, Drums");
        } else if (options->songPath == nullptr) {
            options->songPath = arg;
        } else if (options->outPath == nullptr) {
            options->outPath = arg;
        } else {
            return usageError("too many arguments");
        }
    }
    if (haveLoops && haveSamples) return usageError("--loops and --samples exclude each other");
    if (options->outPath == nullptr) return usageError("a song file and an output file are needed");
    return 0;
}

// Says why the song cannot be read, or returns true when it can.
void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool writeWavHeader(std::FILE* out, uint64_t sampleCount) {
    const uint32_t dataBytes = static_cast<uint32_t>(sampleCount * 2);
    uint8_t header[WAV_HEADER_BYTES];
    std::memcpy(header, "RIFF", 4);
    putLittleEndian(header + 4, dataBytes + (WAV_HEADER_BYTES - 8), 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLittleEndian(header + 16, 16, 4);               // format chunk size
    putLittleEndian(header + 20, 1, 2);                // PCM
    putLittleEndian(header + 22, 1, 2);                // mono
    putLittleEndian(header + 24, SAMPLE_RATE, 4);
    putLittleEndian(header + 28, SAMPLE_RATE * 2, 4);  // bytes per second
    putLittleEndian(header + 32, 2, 2);                // bytes per frame
    putLittleEndian(header + 34, 16, 2);               // bits per sample
    std::memcpy(header + 36, "data", 4);
    putLittleEndian(header + 40, dataBytes, 4);
    return std::fwrite(header, 1, sizeof header, out) == sizeof header;
}

bool writeSamples(std::FILE* out, const int16_t* samples, size_t count) {
    uint8_t bytes[2 * WRITE_CHUNK_SAMPLES];
    while (count > 0) {
        const size_t n = count < WRITE_CHUNK_SAMPLES ? count : WRITE_CHUNK_SAMPLES;
        for (size_t i = 0; i < n; ++i) {
            const uint16_t sample = static_cast<uint16_t>(samples[i]);
            bytes[2 * i] = static_cast<uint8_t>(sample & 0xFFu);
            bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
        }
        if (std::fwrite(bytes, 1, 2 * n, out) != 2 * n) return false;
        samples += n;
        count -= n;
    }
    return true;
}

// Speed 0 once its first tick is over: no row is latched and the pattern
// never wraps again.
bool clockStopped(const Song& song) { return song.speed == 0 && song.tick != 0; }

// Up to `count` next samples into `out`, stopping right after the sample at
// which the pattern ends. Returns the samples rendered.
size_t renderToPatternEnd(int16_t* out, size_t count, bool exact, int32_t* done) {
    if (!exact) return static_cast<size_t>(renderBlockToPatternEnd(out, static_cast<int>(count), done));
    const int32_t endsBefore = *done;
    for (size_t i = 0; i < count; ++i) {
        out[i] = toPcm16(renderSample(done));
        if (*done != endsBefore) return i + 1;
    }
    return count;
}

// 0, or 1 after a message when the song never reaches the wanted end.
int renderLoops(uint64_t loops, bool exact, std::vector<int16_t>* samples) {
    int16_t chunk[WRITE_CHUNK_SAMPLES];
    uint64_t ends = 0;
    int32_t done = 0;
    for (;;) {
        const uint64_t room = MAX_WAV_SAMPLES - samples->size();
        const size_t wanted = room < WRITE_CHUNK_SAMPLES ? static_cast<size_t>(room) : WRITE_CHUNK_SAMPLES;
        const size_t rendered = renderToPatternEnd(chunk, wanted, exact, &done);
        samples->insert(samples->end(), chunk, chunk + rendered);
        if (done != 0) {
            done = 0;
            ends += 1;
            if (ends == loops) return 0;
        }
        // The clock stops (and the pattern never ends again) only after a
        // sample that ends no pattern, so checking once per chunk is enough.
        if (clockStopped(*currentSong)) {
            std::fprintf(stderr,
                         "plk render: the song has set speed 0 and its clock has stopped: the pattern "
                         "ended %llu of %llu times and will not end again (use --samples N)\n",
                         static_cast<unsigned long long>(ends), static_cast<unsigned long long>(loops));
            return 1;
        }
        if (samples->size() >= MAX_WAV_SAMPLES) {
            std::fputs("plk render: the render would not fit in a WAV file (use fewer loops)\n", stderr);
            return 1;
        }
    }
}

bool renderSamples(std::FILE* out, uint64_t count, bool exact) {
    int16_t chunk[WRITE_CHUNK_SAMPLES];
    int32_t done = 0;
    while (count > 0) {
        const size_t n = count < WRITE_CHUNK_SAMPLES ? static_cast<size_t>(count) : WRITE_CHUNK_SAMPLES;
        if (exact) {
            for (size_t i = 0; i < n; ++i) chunk[i] = toPcm16(renderSample(&done));
        } else {
            renderBlock(chunk, static_cast<int>(n), &done);
        }
        if (!writeSamples(out, chunk, n)) return false;
        count -= n;
    }
    return true;
}

std::FILE* openOutput(const char* path) {
    if (std::strcmp(path, "-") == 0) {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        return stdout;
    }
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) std::fprintf(stderr, "plk render: cannot write '%s': %s\n", path, std::strerror(errno));
    return out;
}

// False when the last bytes could not be written.
bool closeOutput(std::FILE* out) {
    if (out == stdout) return std::fflush(out) == 0;
    return std::fclose(out) == 0;
}

// Writes the header and the samples (all of `rendered`, or `count` rendered
// on the way when `rendered` is null). 0, or 1 after a message.
int writeWav(const char* path, const std::vector<int16_t>* rendered, uint64_t count, bool exact) {
    std::FILE* out = openOutput(path);
    if (out == nullptr) return 1;
    bool written = rendered ? writeWavHeader(out, rendered->size()) &&
                                  writeSamples(out, rendered->data(), rendered->size())
                            : writeWavHeader(out, count) && renderSamples(out, count, exact);
    written = !std::ferror(out) && written;
    written = closeOutput(out) && written;
    if (written) return 0;
    std::fprintf(stderr, "plk render: writing '%s' failed\n", path);
    return 1;
}

void applyMutes(const bool mute[CHANNEL_COUNT]) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) playerSettings.mute[c].store(mute[c] ? 1 : 0);
}

int render(const RenderOptions& options) {
    applyMutes(options.mute);
    if (options.stopRule == STOP_AFTER_SAMPLES) {
        playerSettings.playOnce.store(0);
        return writeWav(options.outPath, nullptr, options.count, options.exact);
    }
    // The length is known only at the end: render first, then write.
    playerSettings.playOnce.store(1);
    std::vector<int16_t> samples;
    const int status = renderLoops(options.count, options.exact, &samples);
    if (status != 0) return status;
    return writeWav(options.outPath, &samples, 0, options.exact);
}

}  // namespace

int runRender(int argc, char** argv) {
    RenderOptions options;
    bool helpShown = false;
    const int optionStatus = parseOptions(argc, argv, &options, &helpShown);
    if (optionStatus != 0 || helpShown) return optionStatus;
    std::string reason;
    currentSong = readSongFile(options.songPath, &reason);
    if (currentSong == nullptr) {
        std::fprintf(stderr, "plk render: cannot read song '%s': %s\n", options.songPath, reason.c_str());
        return 1;
    }
    loadDrumSamples(nullptr);
    const int status = render(options);
    releaseSong(currentSong);
    currentSong = nullptr;
    return status;
}
