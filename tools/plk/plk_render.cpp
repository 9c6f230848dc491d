// plk render: the samples the plug-in's decode thread would write, as a WAV
// file or stream. The length is computed before the first sample, so the
// header goes first and the samples follow as they are rendered: memory
// stays the same whatever the length.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/output_format.h"
#include "engine/player.h"
#include "engine/renderer.h"
#include "engine/sample_conversion.h"
#include "engine/song_timeline.h"
#include "platform/file_identity.h"
#include "tools/common/shown_text.h"
#include "tools/common/wav_file.h"
#include "tools/plk/commands.h"
#include "tools/plk/input_file.h"
#include "tools/plk/output_file.h"
#include "tools/plk/plk_command_line.h"
#include "tools/plk/stop_signals.h"

namespace {

// Turns the command line into a RenderPlan and writes a WAV header followed by the song's samples.
// runRender reads the options and the song, then render takes over: it mutes channels, has
// planRender fix the length, opens the output and lets writeRender produce the samples chunk by
// chunk. The length has to be known first because the header states it, and planning before
// opening means a refused song leaves the output untouched. The signal handler and the write loop
// share interrupted, which ends a render between two chunks.
const char* const RENDER_USAGE =
    "usage: plk render SONG.plk OUT.wav [--loops N | --samples N] [--mute LIST] [--fade SECONDS]\n"
    "\n"
    "Renders the song as the player plays it, to a 44100 Hz mono 16-bit PCM WAV\n"
    "file (OUT.wav '-' writes it to standard output). The header comes first,\n"
    "with the length computed from the song's rows, and the samples follow as\n"
    "they are made, so any length renders in the same small memory. A file is\n"
    "written beside OUT.wav under another name and takes its place only once\n"
    "it is complete: a failure or Ctrl-C leaves OUT.wav as it was.\n"
    "\n"
    "  --loops N       stop right after the sample at which the pattern ends for\n"
    "                  the N-th time (default 1); 0 plays forever, only to '-',\n"
    "                  with a header whose sizes say unknown (0xFFFFFFFF)\n"
    "  --samples N     render exactly N samples, looping the pattern as needed\n"
    "  --mute LIST     silence channels, a comma-separated list of A, B, Bass, Drums\n"
    "  --fade SECONDS  after the last pass, go on for SECONDS more with a linear\n"
    "                  fade to silence (the plug-in itself never fades: this is\n"
    "                  for listening, not for comparing with it)\n"
    "  --exact         render one sample at a time the straightforward way, for\n"
    "                  checking the faster block renderer (the same samples)\n"
    "  --help          show this help\n"
    "\n"
    "Exit status: 0 done, 1 the song cannot be read, never ends or would not\n"
    "fit in a WAV file (refused before any sample is written) or the output\n"
    "cannot be written, 2 bad arguments, 128 + the signal's number when stopped by\n"
    "one (130: Ctrl-C).\n";

// readOptions compares against these same names, so a new option needs an entry here and a branch
// there. The flag says whether a value follows, and the null name ends the table.
const OptionSpec RENDER_OPTIONS[] = {
    {"--loops", true}, {"--samples", true}, {"--mute", true}, {"--fade", true}, {"--exact", false}, {nullptr, false},
};
const CommandSpec RENDER = {&PLK_TOOL, "render", RENDER_USAGE, RENDER_OPTIONS};

// Both readOptions and planRender hold the render to this limit, which is what lets writeRender
// cast the data size to 32 bits. The --samples error message spells the number out as text and has
// to change with it.
constexpr uint64_t MAX_WAV_SAMPLES = MAX_WAV_DATA_BYTES / BYTES_PER_SAMPLE;
#define WAV_ROOM "(at most 4 GiB of samples, about 13.5 hours)"
constexpr int CHUNK_SAMPLES = 16384;

enum StopRule { STOP_AFTER_LOOPS, STOP_AFTER_SAMPLES, PLAY_FOREVER };

struct RenderOptions {
    const char* songPath;
    const char* outPath;
    StopRule stopRule;
    uint64_t count;  // loops or samples
    bool mute[CHANNEL_COUNT];
    double fadeSeconds;
    const char* fadeText;  // as given, for messages
    bool exact;  // one renderSample call per sample instead of blocks
};

// What to write: the pass samples, then the fade.
struct RenderPlan {
    uint64_t samples;      // before the fade
    uint64_t fadeSamples;
    bool forever;
};

int renderUsageError(const std::string& problem) { return usageError(RENDER, problem); }

// 0 when the options are good, else the exit status (after the message).
int readOptions(const CommandLine& line, RenderOptions* options) {
    *options = RenderOptions{nullptr, nullptr, STOP_AFTER_LOOPS, 1, {false, false, false, false}, 0.0, "0", false};
    bool haveLoops = false;
    bool haveSamples = false;
    bool haveFade = false;
    for (const ParsedOption& option : line.options) {
        if (option.name == "--exact") {
            options->exact = true;
        } else if (option.name == "--loops") {
            if (!parseCount(option.value, &options->count))
                return renderUsageError("--loops needs a whole number (0 plays forever, to '-' only)");
            haveLoops = true;
            options->stopRule = options->count == 0 ? PLAY_FOREVER : STOP_AFTER_LOOPS;
        } else if (option.name == "--samples") {
            if (!parseCount(option.value, &options->count) || options->count > MAX_WAV_SAMPLES)
                return renderUsageError("--samples needs a whole number from 0 to 2147483629");
            haveSamples = true;
            options->stopRule = STOP_AFTER_SAMPLES;
        } else if (option.name == "--mute") {
            if (!parseMuteList(option.value, options->mute))
                return renderUsageError("--mute takes a comma-separated list of A, B, Bass, Drums");
        } else if (option.name == "--fade") {
            if (!parseSeconds(option.value, &options->fadeSeconds))
                return renderUsageError("--fade needs a number of seconds, such as 5 or 2.5");
            options->fadeText = option.value;
            haveFade = true;
        }
    }
    if (line.operands.size() > 2) return renderUsageError("too many arguments");
    if (line.operands.size() < 2) return renderUsageError("a song file and an output file are needed");
    options->songPath = line.operands[0];
    options->outPath = line.operands[1];
    if (haveLoops && haveSamples) return renderUsageError("--loops and --samples exclude each other");
    // Tests haveFade rather than the seconds, so even --fade 0 is refused beside --samples or
    // --loops 0. With neither of those the default of one pass applies and a fade is accepted.
    if (haveFade && options->stopRule != STOP_AFTER_LOOPS)
        return renderUsageError("--fade follows the last pass: it needs --loops N of at least 1");
    if (options->stopRule == PLAY_FOREVER && std::strcmp(options->outPath, "-") != 0)
        return renderUsageError("--loops 0 plays forever: it writes to standard output only ('-')");
    return 0;
}

// The passes, with the fade when there is one, would not fit in a WAV file:
// says which of them is to blame.
void reportTooLong(const SongTimeline& timeline, const RenderOptions& options, bool fading) {
    const unsigned long long passes = options.count;
    const char* const passWord = passes == 1 ? "pass" : "passes";
    // Asks again with the whole limit, with no room set aside for the fade. With 2147483629
    // samples allowed and a 10 second fade (441000 samples), passes ending at sample 2147400000
    // fit alone but not under 2147042629, so the fade is named. Passes that do not fit even alone
    // are blamed themselves.
    if (fading && streamEndOf(timeline, options.count, MAX_WAV_SAMPLES).kind == STREAM_ENDS_AFTER_PASSES) {
        std::fprintf(stderr,
                     "plk render: %llu %s and a fade of %s seconds would not fit in a WAV file %s; use a "
                     "shorter fade or fewer loops\n",
                     passes, passWord, options.fadeText, WAV_ROOM);
        return;
    }
    std::fprintf(stderr, "plk render: %llu %s would not fit in a WAV file %s; use fewer loops\n", passes, passWord,
                 WAV_ROOM);
}

// The plan for the song, or 1 after a message when it cannot be rendered.
int planRender(const SongTimeline& timeline, const RenderOptions& options, RenderPlan* plan) {
    *plan = RenderPlan{0, 0, false};
    if (options.stopRule == PLAY_FOREVER) {
        plan->forever = true;
        return 0;
    }
    if (options.stopRule == STOP_AFTER_SAMPLES) {
        plan->samples = options.count;
        return 0;
    }
    // Adding 0.5 before the cast rounds to the nearest sample: 2.5 seconds give 110250, and
    // 0.00002 seconds (0.882 samples) give 1 instead of 0.
    plan->fadeSamples = static_cast<uint64_t>(options.fadeSeconds * SAMPLE_RATE + 0.5);
    // Equality is refused too, so the subtraction below leaves room for at least one sample and
    // cannot wrap around.
    if (plan->fadeSamples >= MAX_WAV_SAMPLES) {
        std::fprintf(stderr, "plk render: a fade of %s seconds would not fit in a WAV file %s; use a shorter fade\n",
                     options.fadeText, WAV_ROOM);
        return EXIT_FAILED;
    }
    // The fade's share is taken off the limit beforehand, so passes that end within it still fit
    // together with the fade.
    const StreamEnd end = streamEndOf(timeline, options.count, MAX_WAV_SAMPLES - plan->fadeSamples);
    if (end.kind == STREAM_ENDS_WHERE_CLOCK_STOPS) {
        // The sample count of the stop, for --samples: that render ends
        // where the clock stops, as plk play and the GStreamer decoder do.
        std::fprintf(stderr,
                     "plk render: the song sets speed 0 and its clock stops after %llu samples: the pattern "
                     "ends %llu of %llu times and never again (--samples %llu renders up to the stop)\n",
                     static_cast<unsigned long long>(end.sample), static_cast<unsigned long long>(end.passesEnded),
                     static_cast<unsigned long long>(options.count), static_cast<unsigned long long>(end.sample));
        return EXIT_FAILED;
    }
    if (end.kind != STREAM_ENDS_AFTER_PASSES) {
        reportTooLong(timeline, options, plan->fadeSamples > 0);
        return EXIT_FAILED;
    }
    plan->samples = end.sample;
    return 0;
}

// Set by a stop signal while a file is written.
volatile std::sig_atomic_t interrupted = 0;

// Does nothing but store the number, since little else is allowed inside a signal handler. Signal
// numbers are not zero, so the value serves both as the flag and as part of the exit status.
extern "C" void onInterrupt(int signal) { interrupted = signal; }

// The next n samples, by blocks or one sample at a time.
void renderChunk(Player* player, bool exact, int16_t* out, int n) {
    if (!exact) {
        renderPlayer(player, out, n);
        return;
    }
    int32_t done = 0;
    RenderState& state = *playerRenderState(player);
    for (int i = 0; i < n; ++i) out[i] = toPcm16(renderSample(state, &done));
}

// The fade's gain falls by equal steps from 1 at its first sample to
// 1/fadeSamples at its last; integer arithmetic, so every host agrees.
void fadeChunk(int16_t* samples, int n, uint64_t fadeAt, uint64_t fadeSamples) {
    for (int i = 0; i < n; ++i) {
        // Counts down to 1, never 0, as long as fadeAt + i stays below fadeSamples, which
        // writeRender's total ensures. With fadeSamples 4, a steady 1000 becomes 1000, 750, 500,
        // 250.
        const int64_t left = static_cast<int64_t>(fadeSamples - (fadeAt + static_cast<uint64_t>(i)));
        // The product is 64-bit because left is, so a full-scale sample times a fade of hours does
        // not overflow. The divisor has to be signed as well: an unsigned one would turn negative
        // products into huge positive numbers before dividing. The division rounds towards zero.
        samples[i] = static_cast<int16_t>(samples[i] * left / static_cast<int64_t>(fadeSamples));
    }
}

// False when a write failed or the render was interrupted.
bool writeRender(OutputFile* out, Player* player, const RenderPlan& plan, bool exact) {
    const uint64_t total = plan.samples + plan.fadeSamples;
    uint8_t header[WAV_HEADER_BYTES];
    makeWavHeader(header, plan.forever ? WAV_SIZE_UNKNOWN : static_cast<uint32_t>(total * BYTES_PER_SAMPLE),
                  SAMPLE_RATE, OUTPUT_CHANNELS, BITS_PER_SAMPLE);
    // Goes out even when total is 0, so --samples 0 yields a WAV file with a header and no
    // samples.
    if (!writeOutput(out, header, sizeof header)) return false;
    // Static to keep both buffers off the stack; only one render may therefore run at a time.
    static int16_t chunk[CHUNK_SAMPLES];
    static uint8_t bytes[CHUNK_SAMPLES * BYTES_PER_SAMPLE];
    for (uint64_t written = 0; plan.forever || written < total;) {
        if (interrupted) return false;
        const uint64_t left = total - written;
        // In an endless render total is 0 and left means nothing, so forever is tested first and
        // each chunk is full. Otherwise the last chunk is cut to what remains, which by then fits
        // an int.
        const int n = plan.forever || left > CHUNK_SAMPLES ? CHUNK_SAMPLES : static_cast<int>(left);
        renderChunk(player, exact, chunk, n);
        // The chunk may start before the fade and end inside it.
        for (int i = 0; plan.fadeSamples > 0 && i < n; ++i) {
            // With 20000 samples before the fade, the second chunk starts at 16384 and its i =
            // 3616 is the first to fade, at fadeAt 0. The third chunk starts at 32768 and fades
            // from i = 0 with fadeAt 12768, right after the 12768 samples already faded.
            if (written + static_cast<uint64_t>(i) < plan.samples) continue;
            fadeChunk(chunk + i, n - i, written + static_cast<uint64_t>(i) - plan.samples, plan.fadeSamples);
            break;
        }
        putSamples(chunk, static_cast<size_t>(n), bytes);
        if (!writeOutput(out, bytes, static_cast<size_t>(n) * BYTES_PER_SAMPLE)) return false;
        written += static_cast<uint64_t>(n);
    }
    return true;
}

// 0, or 1 after a message.
int render(const RenderOptions& options, Player* player) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) setPlayerMute(player, c, options.mute[c]);
    RenderPlan plan;
    if (planRender(*playerTimeline(player), options, &plan) != 0) return EXIT_FAILED;
    const std::string shownOut = outputName(options.outPath);
    OutputFile out;
    std::string reason;
    if (!openOutput(options.outPath, true, &out, &reason)) {
        std::fprintf(stderr, "plk render: cannot write %s: %s\n", shownOut.c_str(), reason.c_str());
        return EXIT_FAILED;
    }
    // While a file is written, Ctrl-C ends the render through the normal
    // path, which removes the unfinished file.
    if (!out.temporary.empty()) catchStopSignals(onInterrupt);
    // The signal counts only when writing was cut short: one that arrives after the last chunk
    // lets the file be completed. A write that failed without a signal falls through to
    // finishOutput, whose result then decides the exit status and whose reason is printed.
    if (!writeRender(&out, player, plan, options.exact) && interrupted) {
        const bool toFile = !out.temporary.empty();
        abandonOutput(&out);
        if (toFile) std::fprintf(stderr, "plk render: stopped before the end; %s is left as it was\n", shownOut.c_str());
        return EXIT_SIGNALLED + interrupted;
    }
    if (finishOutput(&out, &reason)) return 0;
    std::fprintf(stderr, "plk render: cannot write %s: %s\n", shownOut.c_str(), reason.c_str());
    return EXIT_FAILED;
}

}  // namespace

int runRender(int argc, char** argv) {
    CommandLine line;
    const int lineStatus = readCommandLine(RENDER, argc, argv, &line);
    if (lineStatus != GO_ON) return lineStatus;
    RenderOptions options;
    const int optionStatus = readOptions(line, &options);
    if (optionStatus != 0) return optionStatus;
    // Checked before anything is opened, since finishing the render would put the WAV in the
    // song's place. '-' stands for standard output, so there is no file to compare.
    if (std::strcmp(options.outPath, "-") != 0 && isSameFile(options.songPath, options.outPath)) {
        std::fprintf(stderr, "plk render: '%s' is the song file itself; choose another output file\n",
                     shownText(options.outPath).c_str());
        return EXIT_USAGE;
    }
    std::string reason;
    Player* player = readSongPlayer(options.songPath, ACCEPT_ANY_SONG_DATA, &reason);
    if (player == nullptr) {
        std::fprintf(stderr, "plk render: cannot read song '%s': %s\n", shownText(options.songPath).c_str(),
                     reason.c_str());
        return EXIT_FAILED;
    }
    // render comes back here on success, failure and interruption alike, so the one release below
    // covers every path once the player exists.
    const int status = render(options, player);
    releasePlayer(player);
    return status;
}
