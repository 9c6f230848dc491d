// The full screen of plk play with ncurses. Top down: the song, the status
// line, a note, the channel names, the pattern rows with the heard row in
// reverse video at the middle, and a line of keys. Muted channels are
// marked in the names and dimmed in the rows.
#include "tools/plk/play_screen_curses.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// A pattern row is 78 characters wide; below these sizes only the status
// line is drawn.
constexpr int MIN_FULL_COLUMNS = 78;
constexpr int MIN_FULL_LINES = 9;
constexpr int TOP_LINES = 4;  // song, status, note, channel names
constexpr int CELL_START = 5;       // "NN | "
constexpr int CELL_STRIDE = 19;     // a cell and " | "
constexpr int CELL_WIDTH = 16;
constexpr int ESCAPE_DELAY_MILLISECONDS = 25;

const char* const KEYS_LINE = "h keys  space pause  1-4 mute  0 unmute  o once/loop  arrows seek  n p  q quit";

}  // namespace

struct CursesScreen {
    SCREEN* screen;
    bool help;  // the keys instead of the rows
};

// Whether the terminal can put text anywhere: a dumb terminal, or one
// ncurses knows too little of, gets the status line instead.
bool addressesCursor() {
    const char* move = tigetstr(const_cast<char*>("cup"));
    return move != nullptr && move != reinterpret_cast<const char*>(-1);
}

// Whether TERM names a terminal ncurses knows and can draw on. Asked of the
// terminal database alone: newterm on a terminal it does not know (TERM
// unset, or a name it has no entry for) fails without freeing what it set
// up, a leak inside ncurses that nothing can reach.
bool terminalDrawable() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
    const bool drawable = addressesCursor();
    del_curterm(cur_term);
    return drawable;
}

CursesScreen* openCursesScreen() {
    // ncurses would write its codes into a file or a pipe just the same.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    if (!terminalDrawable()) return nullptr;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) return nullptr;
    set_term(screen);
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    curs_set(0);
    set_escdelay(ESCAPE_DELAY_MILLISECONDS);
    return new CursesScreen{screen, false};
}

namespace {

void putLine(int line, const std::string& text, attr_t attributes) {
    if (line < 0 || line >= LINES) return;
    attrset(attributes);
    mvaddnstr(line, 0, text.c_str(), COLS);
    attrset(A_NORMAL);
}

std::string titleLine(const PlayView& view) {
    std::string line = "plk play  " + view.songName;
    if (view.songCount > 1) line += "  (" + std::to_string(view.songNumber) + " of " + std::to_string(view.songCount) + ")";
    return line;
}

std::string channelLine(const PlayView& view) {
    std::string line = "   ";
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        std::string name = std::string(CHANNEL_NAMES[c]) + (view.muted[c] ? " (muted)" : "");
        name.resize(CELL_WIDTH, ' ');
        line += "| " + name + (c + 1 < CHANNEL_COUNT ? " " : "");
    }
    return line;
}

void dimMutedCells(int line, const PlayView& view) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        if (view.muted[c]) mvchgat(line, CELL_START + c * CELL_STRIDE, CELL_WIDTH, A_DIM, 0, nullptr);
    }
}

void drawRows(const PlayView& view, int first, int last) {
    if (view.pattern == nullptr) return;
    const int shown = last - first + 1;
    const int heardLine = first + (shown - 1) / 2;
    for (int line = first; line <= last; ++line) {
        const int row = view.row + (line - heardLine);
        if (row < 0 || row >= ROWS_PER_PATTERN) continue;
        const bool heard = row == view.row;
        putLine(line, patternRowText(*view.pattern, row), heard ? A_REVERSE : A_NORMAL);
        if (!heard) dimMutedCells(line, view);
    }
}

void drawHelp(int first, int last) {
    putLine(first, "Keys:", A_BOLD);
    int line = first + 1;
    const char* at = PLAY_KEYS_HELP;
    while (*at != '\0' && line <= last) {
        const char* end = at;
        while (*end != '\0' && *end != '\n') ++end;
        putLine(line++, std::string(at, end), A_NORMAL);
        at = *end == '\n' ? end + 1 : end;
    }
}

}  // namespace

void drawCursesScreen(CursesScreen* screen, const PlayView& view, const std::string& problem) {
    erase();
    if (COLS < MIN_FULL_COLUMNS || LINES < MIN_FULL_LINES) {
        putLine(0, view.songName + "  " + playStatusLine(view, COLS), A_NORMAL);
        refresh();
        return;
    }
    putLine(0, titleLine(view), A_BOLD);
    putLine(1, playStatusLine(view, COLS), A_NORMAL);
    putLine(2, problem.empty() ? view.note : problem, A_NORMAL);
    putLine(3, channelLine(view), A_BOLD);
    const int first = TOP_LINES;
    const int last = LINES - 2;
    if (screen->help) {
        drawHelp(first, last);
    } else {
        drawRows(view, first, last);
    }
    putLine(LINES - 1, KEYS_LINE, A_DIM);
    refresh();
}

PlayCommand readCursesCommand(CursesScreen* screen) {
    const int key = getch();
    switch (key) {
        case ERR: return COMMAND_NONE;
        case KEY_RESIZE: return COMMAND_REDRAW;
        case KEY_LEFT: return COMMAND_SEEK_BACK;
        case KEY_RIGHT: return COMMAND_SEEK_FORWARD;
        case KEY_UP: return COMMAND_PASS_FORWARD;
        case KEY_DOWN: return COMMAND_PASS_BACK;
        default: break;
    }
    const PlayCommand command = commandOfCharacter(key);
    if (command == COMMAND_HELP) {
        screen->help = !screen->help;
        return COMMAND_REDRAW;
    }
    return command;
}

void closeCursesScreen(CursesScreen* screen) {
    if (screen == nullptr) return;
    endwin();
    delscreen(screen->screen);
    delete screen;
}
