#pragma once
// What `plk play` shows while it plays. On a terminal large enough (78
// columns by 9 lines; 80x24 shows 19 rows), the whole screen, drawn with
// ncurses: the song, where it is, the muted channels and the pattern in plk
// dump's notation, scrolling with the row that is heard. Otherwise (and on
// Windows) one status line: rewritten in place on a terminal, or one line
// per song when the output is a file or a pipe.
//
// The player's thread alone calls these. Problems reported while the
// screen is up are shown on it and printed to standard error once it is
// closed (a full screen would hide them).
#include <cstdint>
#include <string>

#include "song/song.h"
#include "tools/plk/play_keys.h"

// Everything drawn, gathered by the player each time it draws.
struct PlayView {
    std::string songName;   // safe to show (shown_text.h)
    int songNumber;  // 1-based
    int songCount;
    bool paused;
    bool muted[CHANNEL_COUNT];
    uint64_t position;      // the sample being heard, from the song's start
    bool endKnown;          // the song ends at `end`
    uint64_t end;
    uint64_t pass;          // 1-based pass being heard
    uint64_t passLimit;     // the song ends with this pass; 0: it loops until skipped
    uint64_t passLength;    // the first pass, for songs that loop for ever; 0 when unknown
    const Song* pattern;    // the rows shown; null before a song plays
    int row;                // the row being heard
    std::string note;       // what else the listener should know, e.g. "the clock stops at ..."
};

struct PlayScreen;

// The full screen when `full` is asked for and both standard input and
// output are terminals that ncurses can drive; else the status line.
PlayScreen* openPlayScreen(bool full);

void drawPlayScreen(PlayScreen* screen, const PlayView& view);

// The next key's command, without waiting.
PlayCommand readPlayCommand(PlayScreen* screen);

// A message for the listener, such as a song that cannot be read; its
// control characters are made visible (shown_text.h).
void reportPlayProblem(PlayScreen* screen, const std::string& message);

// Restores the terminal and prints the problems reported meanwhile.
void closePlayScreen(PlayScreen* screen);

// The one status line, as wide as `width` at most: "playing 0:01.250 /
// 0:06.000  pass 1 of 2  muted A Drums".
std::string playStatusLine(const PlayView& view, int width);

// A row in plk dump's notation: "05 | cell | cell | cell | cell".
std::string patternRowText(const Song& song, int row);
