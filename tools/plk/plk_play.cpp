// plk play: songs to the sound device, one after another, with a screen
// that follows the sound and single keys to steer it. The samples are
// exactly those of plk render; the device's queue is kept short so that a
// key is heard within a few tens of milliseconds.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/output_format.h"
#include "engine/player.h"
#include "tools/common/shown_text.h"
#include "tools/plk/commands.h"
#include "tools/plk/input_file.h"
#include "tools/plk/play_screen.h"
#include "tools/plk/plk_command_line.h"
#include "tools/plk/song_playback.h"
#include "tools/plk/song_time.h"
#include "tools/plk/sound_output.h"
#include "tools/plk/stop_signals.h"

namespace {

const char* const PLAY_USAGE_HEAD =
    "usage: plk play SONG.plk... [--loops N] [--mute LIST] [--device NAME] [--no-ui]\n"
    "\n"
    "Plays the songs one after another on the sound device, the same samples\n"
    "as plk render. On a terminal it shows the song, the time, the pass and the\n"
    "pattern with the row being heard; with --no-ui, when the output is not a\n"
    "terminal, or on Windows, one status line.\n"
    "\n"
    "  --loops N      passes of the pattern per song (default 1); 0 loops until\n"
    "                 skipped or quit. A song whose clock stops (speed 0) before\n"
    "                 its last pass ends where the clock stops.\n"
    "  --mute LIST    start with channels silent, a comma-separated list of\n"
    "                 A, B, Bass, Drums\n"
    "  --device NAME  the sound device: an ALSA PCM name such as 'default' or\n"
    "                 'plughw:1,0' on Linux, a waveOut device number on Windows\n"
    "                 (default: the system's default device)\n"
    "  --no-ui        the status line instead of the full screen\n"
    "  --help         show this help\n"
    "\n"
    "Keys:\n";

const char* const PLAY_USAGE_TAIL =
    "\n"
    "Seeking renders from the start, so it is exact: the samples after a seek\n"
    "are those of a render from the start. An up or down arrow moves to the same\n"
    "place in the next or the previous pass. Keys pressed faster than the sound\n"
    "follows add up: each moves on from where the one before was going. Seeking\n"
    "past the end goes on to the next song; no seek goes further than 24 hours\n"
    "into a song.\n"
    "\n"
    "Exit status: 0 done, 1 no sound device (or a busy one, or one that took no\n"
    "sample for 3 s) or a song that cannot be read (the others play), 2 bad\n"
    "arguments, 128 + the signal's number when stopped by one (130: Ctrl-C).\n";

const OptionSpec PLAY_OPTIONS[] = {
    {"--loops", true}, {"--mute", true}, {"--device", true}, {"--no-ui", false}, {nullptr, false},
};

constexpr uint64_t SEEK_STEP = 5ull * SAMPLE_RATE;
constexpr int LOOP_WAIT_MILLISECONDS = 10;
constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(40);
// A device that takes no sample for this long has stopped for good.
constexpr auto STALL_TIMEOUT = std::chrono::seconds(3);
const char* const STALLED_DEVICE = "the sound device stopped taking samples";
// A stop signal ends the play this soon even when the device blocks.
constexpr int STOP_TIMEOUT_MILLISECONDS = 250;
constexpr int CHUNK_SAMPLES = 4096;
// Far more than the device's queue holds.
constexpr auto DRAIN_TIMEOUT = std::chrono::seconds(2);

struct PlayOptions {
    std::vector<const char*> songs;
    uint64_t loops;
    bool mute[CHANNEL_COUNT];
    const char* device;
    bool noUi;
};

// The stop signal's number, 0 before one came. Lock-free, so a signal
// handler may set it and the device's watch read it.
std::atomic<int> stopRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

extern "C" void onStopSignal(int signal) { stopRequested.store(signal); }

int stoppedStatus() { return EXIT_SIGNALLED + stopRequested.load(); }

// Ctrl-C and the like end the play through the normal path, which puts the
// terminal back. A sound device that writes into a pipe (ALSA's file
// plugin) must not kill us with SIGPIPE when the other end goes.
void catchPlayStopSignals() {
    catchStopSignals(onStopSignal);
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// The usage lists the keys from the one table of them.
const CommandSpec& playCommand() {
    static const std::string usage = std::string(PLAY_USAGE_HEAD) + PLAY_KEYS_HELP + PLAY_USAGE_TAIL;
    static const CommandSpec command = {&PLK_TOOL, "play", usage.c_str(), PLAY_OPTIONS};
    return command;
}

int playUsageError(const std::string& problem) { return usageError(playCommand(), problem); }

int readOptions(const CommandLine& line, PlayOptions* options) {
    *options = PlayOptions{{}, 1, {false, false, false, false}, nullptr, false};
    for (const ParsedOption& option : line.options) {
        if (option.name == "--loops") {
            if (!parseCount(option.value, &options->loops))
                return playUsageError("--loops needs a whole number (0 loops until skipped)");
        } else if (option.name == "--mute") {
            if (!parseMuteList(option.value, options->mute))
                return playUsageError("--mute takes a comma-separated list of A, B, Bass, Drums");
        } else if (option.name == "--device") {
            if (*option.value == '\0') return playUsageError("--device needs a device name");
            options->device = option.value;
        } else if (option.name == "--no-ui") {
            options->noUi = true;
        }
    }
    options->songs = line.operands;
    if (options->songs.empty()) return playUsageError("no song file given");
    return 0;
}

std::string baseName(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '/' || *at == '\\') name = at + 1;
    }
    return *name != '\0' ? name : path;
}

enum SongOutcome { SONG_ENDED, SONG_NEXT, SONG_PREVIOUS, SONG_QUIT, SONG_DEVICE_FAILED };

// What lives across songs: the device, the screen, the keys' settings.
struct Session {
    const PlayOptions* options;
    SoundOutput* output;
    PlayScreen* screen;
    uint64_t written;  // samples written to the device
    bool muted[CHANNEL_COUNT];
    bool paused;
    int songNumber;
    std::string problem;  // why the device failed
    std::string notice;   // a refused key, shown until the song changes
    bool quit;            // q or a signal: stop without playing out the queue
};

// A song the listener plays, or nullptr after a message naming it.
Player* loadSong(Session* session, const char* path, std::string* note) {
    std::string reason;
    SongDecodeReport report{SONG_DATA_NOT_FOUND, 0};
    Player* player = readSongPlayer(path, REFUSE_NO_SONG_DATA, &reason, &report);
    if (player == nullptr) {
        reportPlayProblem(session->screen, "plk play: cannot play '" + std::string(path) + "': " + reason);
        return nullptr;
    }
    if (report.state == SONG_DATA_DAMAGED)
        *note = std::string(songDataStateText(report.state)) + ": playing what decoded";
    return player;
}

// What the listener should know about how the song ends.
std::string endNote(const SongPlayback& playback) {
    if (playback.passLimit > 0 && playback.end.kind == STREAM_ENDS_WHERE_CLOCK_STOPS)
        return "the clock stops (speed 0) at " + formatSongTime(playback.end.sample) +
               ": the song ends there, after " + std::to_string(playback.end.passesEnded) + " passes";
    if (playback.passLimit > 0 && playback.end.kind == STREAM_ENDS_PAST_LIMIT) return "too long to count its end";
    return "";
}

PlayView viewOf(const Session& session, SongPlayback* playback, const char* path, const std::string& note) {
    const HeardPoint heard = heardPoint(playback, session.written - soundQueued(session.output));
    PlayView view;
    view.songName = shownText(baseName(path));
    view.songNumber = session.songNumber;
    view.songCount = static_cast<int>(session.options->songs.size());
    view.paused = session.paused;
    for (int c = 0; c < CHANNEL_COUNT; ++c) view.muted[c] = session.muted[c];
    view.position = heard.position;
    view.endKnown = playbackEnd(*playback, &view.end);
    view.pass = heard.pass;
    view.passLimit = playback->passLimit;
    view.passLength = playback->passLength;
    view.pattern = &playerTimeline(playback->player)->loaded;
    view.row = heard.row;
    view.note = !session.notice.empty() ? session.notice : !note.empty() ? note : endNote(*playback);
    return view;
}

// Seeks by whole passes: the same offset into the pass `step` away.
SeekOutcome seekPasses(SongPlayback* playback, const HeardPoint& from, int step, uint64_t outputAt) {
    uint64_t start = 0;
    if (!passStart(*playback, from.pass, &start)) return SEEK_DONE;
    const uint64_t offset = from.position > start ? from.position - start : 0;
    if (step < 0 && from.pass == 1) return seekPlayback(playback, 0, outputAt);
    const uint64_t target = step < 0 ? from.pass - 1 : from.pass + 1;
    uint64_t targetStart = 0;
    uint64_t targetEnd = 0;
    if (!passStart(*playback, target, &targetStart))
        return step < 0 || playback->passLimit == 0 ? SEEK_DONE : SEEK_PAST_END;
    // Passes differ in length when the speed changes; stay inside the pass.
    if (passStart(*playback, target + 1, &targetEnd) && targetStart + offset >= targetEnd) {
        return seekPlayback(playback, targetEnd - 1, outputAt);
    }
    return seekPlayback(playback, targetStart + offset, outputAt);
}

// A seek key's outcome: true when the song is left for the next.
bool obeySeek(Session* session, SeekOutcome outcome, SongOutcome* songOutcome) {
    if (outcome == SEEK_TOO_FAR) session->notice = "no seeking past " + formatSongTime(SEEK_LIMIT_SAMPLES);
    if (outcome != SEEK_PAST_END) return false;
    *songOutcome = SONG_NEXT;
    return true;
}

// Carries out a key. True when the song is left, *outcome saying how.
// Seeks move from the last seek's target until it is heard, so that keys
// pressed in a burst add up.
bool obeyKey(Session* session, SongPlayback* playback, PlayCommand command, SongOutcome* outcome) {
    const uint64_t heardOutput = session->written - soundQueued(session->output);
    const HeardPoint heard = heardPoint(playback, heardOutput);
    const int channel = channelOfMuteCommand(command);
    if (channel >= 0) {
        session->muted[channel] = !session->muted[channel];
        setPlayerMute(playback->player, channel, session->muted[channel]);
        return false;
    }
    const uint64_t outputAt = session->written;
    switch (command) {
        case COMMAND_PAUSE: session->paused = !session->paused; return false;
        case COMMAND_UNMUTE_ALL:
            for (int c = 0; c < CHANNEL_COUNT; ++c) {
                session->muted[c] = false;
                setPlayerMute(playback->player, c, false);
            }
            return false;
        case COMMAND_PLAY_ONCE: togglePlayOnce(playback, heard.pass); return false;
        case COMMAND_SEEK_BACK: {
            const uint64_t from = seekOrigin(playback, heardOutput).position;
            return obeySeek(session, seekPlayback(playback, from > SEEK_STEP ? from - SEEK_STEP : 0, outputAt), outcome);
        }
        case COMMAND_SEEK_FORWARD: {
            const uint64_t from = seekOrigin(playback, heardOutput).position;
            return obeySeek(session, seekPlayback(playback, from + SEEK_STEP, outputAt), outcome);
        }
        case COMMAND_PASS_BACK:
            return obeySeek(session, seekPasses(playback, seekOrigin(playback, heardOutput), -1, outputAt), outcome);
        case COMMAND_PASS_FORWARD:
            return obeySeek(session, seekPasses(playback, seekOrigin(playback, heardOutput), +1, outputAt), outcome);
        case COMMAND_NEXT_SONG: *outcome = SONG_NEXT; return true;
        case COMMAND_PREVIOUS_SONG: *outcome = SONG_PREVIOUS; return true;
        case COMMAND_QUIT: *outcome = SONG_QUIT; return true;
        default: return false;
    }
}

// Fills the device's queue. False when the device failed.
bool feedDevice(Session* session, SongPlayback* playback, bool* tookSamples) {
    static int16_t chunk[CHUNK_SAMPLES];
    int room = soundRoom(session->output, &session->problem);
    if (room < 0) return false;
    const int capacity = soundQueueCapacity(session->output);
    // Whole pieces only, unless the device's queue is smaller than one.
    while (room >= nextPieceSamples(*playback) || room >= capacity) {
        const int n = renderPlayback(playback, chunk, room < CHUNK_SAMPLES ? room : CHUNK_SAMPLES, session->written);
        if (n == 0) break;
        if (!writeSound(session->output, chunk, n, &session->problem)) return false;
        session->written += static_cast<uint64_t>(n);
        room -= n;
        *tookSamples = true;
    }
    return true;
}

// Plays one song until it ends, a key moves on, or the device fails. The
// next song follows without a gap; the last one is heard to its end.
SongOutcome playSong(Session* session, Player* player, const char* path, const std::string& note, bool last) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) setPlayerMute(player, c, session->muted[c]);
    session->notice.clear();
    SongPlayback playback = startPlayback(player, session->options->loops);
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastDraw{};
    Clock::time_point lastTaken = Clock::now();
    Clock::time_point drainUntil{};
    SongOutcome outcome = SONG_ENDED;
    for (;;) {
        if (stopRequested) {
            outcome = SONG_QUIT;
            break;
        }
        bool redraw = false;
        bool leave = false;
        for (PlayCommand command; !leave && (command = readPlayCommand(session->screen)) != COMMAND_NONE;) {
            leave = obeyKey(session, &playback, command, &outcome);
            redraw = true;
        }
        if (leave) break;
        const bool ended = playbackEnded(playback);
        if (!session->paused && !ended) {
            bool took = false;
            if (!feedDevice(session, &playback, &took)) {
                outcome = stopRequested ? SONG_QUIT : SONG_DEVICE_FAILED;
                break;
            }
            if (took) lastTaken = Clock::now();
            if (Clock::now() - lastTaken > STALL_TIMEOUT) {
                session->problem = STALLED_DEVICE;
                outcome = SONG_DEVICE_FAILED;
                break;
            }
        }
        if (playbackEnded(playback)) {
            // The next song follows at once; the last is heard to its end.
            if (!last) break;
            if (drainUntil == Clock::time_point{}) {
                flushSound(session->output);
                drainUntil = Clock::now() + DRAIN_TIMEOUT;
            }
            if (soundQueued(session->output) == 0 || Clock::now() > drainUntil) break;
        } else {
            drainUntil = Clock::time_point{};  // a key took the song back from its end
        }
        const Clock::time_point now = Clock::now();
        const PlayView view = viewOf(*session, &playback, path, note);
        if (redraw || now - lastDraw >= DRAW_INTERVAL) {
            drawPlayScreen(session->screen, view);
            lastDraw = now;
        }
        if (session->paused || playbackEnded(playback)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(LOOP_WAIT_MILLISECONDS));
        } else {
            waitForSoundRoom(session->output, nextPieceSamples(playback), LOOP_WAIT_MILLISECONDS);
        }
    }
    if (outcome == SONG_ENDED) drawPlayScreen(session->screen, viewOf(*session, &playback, path, note));
    releasePlayback(&playback);
    return outcome;
}

// 0, or 1 when a song could not be read or the device failed.
int playAll(Session* session) {
    const int count = static_cast<int>(session->options->songs.size());
    int status = 0;
    int index = 0;
    int direction = 1;
    while (index < count) {
        if (index < 0) {
            index = 0;
            direction = 1;
        }
        const char* path = session->options->songs[static_cast<size_t>(index)];
        std::string note;
        Player* player = loadSong(session, path, &note);
        if (player == nullptr) {
            status = 1;
            index += direction;
            continue;
        }
        session->songNumber = index + 1;
        const SongOutcome outcome = playSong(session, player, path, note, index + 1 == count);
        if (outcome == SONG_QUIT) {
            session->quit = true;
            break;
        }
        if (outcome == SONG_DEVICE_FAILED) {
            reportPlayProblem(session->screen, "plk play: " + session->problem);
            return EXIT_FAILED;
        }
        direction = outcome == SONG_PREVIOUS ? -1 : 1;
        index += direction;
    }
    return stopRequested ? stoppedStatus() : status;
}

// The screen while it is up, for whichever of the player and the device's
// watch closes it first.
std::atomic<PlayScreen*> screenUp{nullptr};

void closeScreenOnce() { closePlayScreen(screenUp.exchange(nullptr)); }

// A call into the sound device that does not return: the player's thread is
// stuck in it, so the watch puts the terminal back and ends the program.
[[noreturn]] void giveUpOnHungDevice(bool stopped) {
    PlayScreen* screen = screenUp.exchange(nullptr);
    if (!stopped && screen != nullptr) reportPlayProblem(screen, std::string("plk play: ") + STALLED_DEVICE);
    closePlayScreen(screen);
    if (!stopped && screen == nullptr) std::fprintf(stderr, "plk play: %s\n", STALLED_DEVICE);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(stopped ? stoppedStatus() : EXIT_FAILED);
}

}  // namespace

int runPlay(int argc, char** argv) {
    CommandLine line;
    const int lineStatus = readCommandLine(playCommand(), argc, argv, &line);
    if (lineStatus != GO_ON) return lineStatus;
    PlayOptions options;
    const int optionStatus = readOptions(line, &options);
    if (optionStatus != 0) return optionStatus;

    std::string reason;
    SoundOutput* output = openSoundOutput(options.device, &reason);
    if (output == nullptr) {
        std::fprintf(stderr, "plk play: %s\n", shownText(reason).c_str());
        return EXIT_FAILED;
    }
    catchPlayStopSignals();
    Session session{&options, output, openPlayScreen(!options.noUi), 0, {}, false, 0, {}, {}, false};
    screenUp.store(session.screen);
    watchSoundOutput(output, &stopRequested, static_cast<int>(std::chrono::milliseconds(STALL_TIMEOUT).count()),
                     STOP_TIMEOUT_MILLISECONDS, giveUpOnHungDevice);
    for (int c = 0; c < CHANNEL_COUNT; ++c) session.muted[c] = options.mute[c];
    const int status = playAll(&session);
    const bool finish = !session.quit && session.problem.empty();
    closeScreenOnce();
    closeSoundOutput(output, finish);
    return status;
}
