#pragma once
// The full screen of plk play, drawn with ncurses; used by play_screen.cpp
// only, on systems that have ncurses, and like it by the player's thread
// alone (ncurses keeps one screen per process).
#include "tools/plk/play_screen.h"

struct CursesScreen;

// nullptr when the terminal cannot be driven (no terminal, unknown TERM).
CursesScreen* openCursesScreen();
void drawCursesScreen(CursesScreen* screen, const PlayView& view, const std::string& problem);
PlayCommand readCursesCommand(CursesScreen* screen);
void closeCursesScreen(CursesScreen* screen);
