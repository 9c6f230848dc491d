// The screen of plk play: the choice between the full screen and the status
// line, the status line itself, and the texts both show.
#include "tools/plk/play_screen.h"

#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "tools/common/pattern_text.h"
#include "tools/common/shown_text.h"
#include "tools/plk/song_time.h"
#ifndef _WIN32
#include "tools/plk/play_screen_curses.h"
#endif

namespace {

// The status line on a terminal that is not ours to draw on: rewritten in
// place with a carriage return, so it stays one line: one column narrower
// than the terminal (a full-width line wraps on some), 79 when its width is
// unknown.
constexpr int STATUS_LINE_WIDTH = 79;

// 60 columns give 59, 120 give 79, and an unknown width of 0 gives 79.
int statusLineWidth() {
    const int columns = terminalColumns();
    return columns > 1 && columns - 1 < STATUS_LINE_WIDTH ? columns - 1 : STATUS_LINE_WIDTH;
}

enum ScreenKind { SCREEN_FULL, SCREEN_STATUS_LINE, SCREEN_LOG };

}  // namespace

// State shared by the drawing, key and message functions, which branch on kind. openPlayScreen
// sets kind once and fills either curses (full screen) or keys (the other two kinds). It zeroes
// the rest, so songShown starts at 0 and the first song, numbered from 1, gets announced.
struct PlayScreen {
    ScreenKind kind;
#ifndef _WIN32
    CursesScreen* curses;
#endif
    TerminalKeys* keys;       // the status line's keyboard
    int songShown;            // SCREEN_LOG: the song number last announced
    size_t statusLength;      // SCREEN_STATUS_LINE: characters on the line now
    // Filled only on the full screen, where closePlayScreen prints them at the end.
    std::vector<std::string> problems;
};

namespace {

std::string muteList(const PlayView& view) {
    std::string list;
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        if (!view.muted[c]) continue;
        list += list.empty() ? "" : " ";
        list += CHANNEL_NAMES[c];
    }
    return list;
}

std::string passText(const PlayView& view) {
    const std::string pass = "pass " + std::to_string(view.pass);
    if (view.passLimit == 0) return pass + ", looping";
    return pass + " of " + std::to_string(view.passLimit);
}

std::string timeText(const PlayView& view) {
    std::string text = formatSongTime(view.position);
    // A known end wins over the pass length, which is shown only for endless looping and only once
    // it is known.
    if (view.endKnown) return text + " / " + formatSongTime(view.end);
    if (view.passLimit == 0 && view.passLength > 0) return text + " (a pass " + formatSongTime(view.passLength) + ")";
    return text;
}

std::string clipped(const std::string& text, int width) {
    // A negative width would turn into a huge size_t in the comparison below and clip nothing.
    if (width < 0) width = 0;
    return text.size() > static_cast<size_t>(width) ? text.substr(0, static_cast<size_t>(width)) : text;
}

bool canDrawStatusLine() { return isatty(fileno(stdout)) != 0; }

void drawStatusLine(PlayScreen* screen, const PlayView& view) {
    const std::string counter = view.songCount > 1
                                    ? "[" + std::to_string(view.songNumber) + "/" + std::to_string(view.songCount) + "] "
                                    : "";
    const int width = statusLineWidth();
    // Clipped again as a whole, because playStatusLine may use the full width by itself and the
    // counter and song name come in front of it.
    std::string line = clipped(counter + view.songName + "  " + playStatusLine(view, width), width);
    // Taken before the padding, so the next call covers only real text. If the last line had 50
    // characters and this one has 42, 8 spaces are added and 42 is stored.
    const size_t length = line.size();
    // Spaces over what the last line had beyond this one.
    if (screen->statusLength > line.size()) line.append(screen->statusLength - line.size(), ' ');
    std::fputc('\r', stdout);
    std::fputs(line.c_str(), stdout);
    // The line has no line break, so a buffered stdout might hold it back without this flush.
    std::fflush(stdout);
    screen->statusLength = length;
}

void drawLogLine(PlayScreen* screen, const PlayView& view) {
    // Drawing happens again and again during a song, but a log should get one line per song, so
    // only a new song number prints.
    if (view.songNumber == screen->songShown) return;
    screen->songShown = view.songNumber;
    std::string line = "playing " + std::to_string(view.songNumber) + " of " + std::to_string(view.songCount) +
                       ": " + view.songName;
    if (view.endKnown) line += ", " + formatSongTime(view.end);
    line += view.passLimit == 0 ? ", looping until skipped"
                                : ", " + std::to_string(view.passLimit) + (view.passLimit == 1 ? " pass" : " passes");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Ends the status line so that a message starts on a line of its own.
void breakStatusLine(PlayScreen* screen) {
    // With nothing on the line there is nothing to end, so calling this twice adds no blank line.
    if (screen->kind != SCREEN_STATUS_LINE || screen->statusLength == 0) return;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // The cursor is now on an empty line, so the next drawStatusLine has nothing to cover with
    // spaces.
    screen->statusLength = 0;
}

}  // namespace

std::string playStatusLine(const PlayView& view, int width) {
    std::string line = view.paused ? "paused  " : "playing ";
    line += timeText(view) + "  " + passText(view);
    const std::string muted = muteList(view);
    if (!muted.empty()) line += "  muted " + muted;
    return clipped(line, width);
}

std::string patternRowText(const Song& song, int row) {
    Step cells[CHANNEL_COUNT];
    for (int c = 0; c < CHANNEL_COUNT; ++c) cells[c] = song.channels[c].steps[row];
    return formatRow(row, cells);
}

PlayScreen* openPlayScreen(bool full) {
    PlayScreen* screen = new PlayScreen{};
#ifndef _WIN32
    // A null result, either because full was not asked for or because ncurses cannot drive the
    // terminal, falls through to the plain kinds below.
    screen->curses = full ? openCursesScreen() : nullptr;
    if (screen->curses != nullptr) {
        screen->kind = SCREEN_FULL;
        return screen;
    }
#else
    (void)full;
#endif
    // Only the output decides between these two kinds; the keyboard is opened separately, so keys
    // can work while the output goes to a file.
    screen->kind = canDrawStatusLine() ? SCREEN_STATUS_LINE : SCREEN_LOG;
    screen->keys = openTerminalKeys();
    return screen;
}

void drawPlayScreen(PlayScreen* screen, const PlayView& view) {
    switch (screen->kind) {
#ifndef _WIN32
        case SCREEN_FULL:
            // The screen has a single line for problems, so it shows the latest one.
            drawCursesScreen(screen->curses, view, screen->problems.empty() ? "" : screen->problems.back());
            break;
#endif
        case SCREEN_STATUS_LINE: drawStatusLine(screen, view); break;
        default: drawLogLine(screen, view); break;
    }
}

PlayCommand readPlayCommand(PlayScreen* screen) {
#ifndef _WIN32
    if (screen->kind == SCREEN_FULL) return readCursesCommand(screen->curses);
#endif
    const PlayCommand command = readTerminalKey(screen->keys);
    if (command == COMMAND_HELP) {
        // The help text would otherwise start in the middle of the status line. Returning
        // COMMAND_REDRAW in place of COMMAND_HELP lets the caller draw the status afresh below it.
        breakStatusLine(screen);
        std::fputs(PLAY_KEYS_HELP, stdout);
        std::fflush(stdout);
        return COMMAND_REDRAW;
    }
    return command;
}

void reportPlayProblem(PlayScreen* screen, const std::string& text) {
    // Messages name songs and devices, which may hold any bytes.
    const std::string message = shownText(text);
    if (screen->kind == SCREEN_FULL) {
        screen->problems.push_back(message);
        return;
    }
    breakStatusLine(screen);
    std::fprintf(stderr, "%s\n", message.c_str());
}

void closePlayScreen(PlayScreen* screen) {
    if (screen == nullptr) return;
#ifndef _WIN32
    if (screen->kind == SCREEN_FULL) {
        // ncurses has to give the terminal back first; messages printed before that could vanish
        // with the full screen.
        closeCursesScreen(screen->curses);
        for (const std::string& message : screen->problems) std::fprintf(stderr, "%s\n", message.c_str());
    }
#endif
    // Leaves the shell prompt on a line of its own; for the other two kinds it does nothing.
    breakStatusLine(screen);
    closeTerminalKeys(screen->keys);
    delete screen;
}
