#pragma once
// The text form of a pattern, as `plk dump` prints it and `plk pack` reads
// it: one line per row, the row number then the cells of A, B, Bass and
// Drums separated by "|", each cell "key instrument volume effect param".
// Every value of every field survives the round trip.
#include <string>

#include "song/song_writer.h"

// The text of the whole pattern, with a comment header that explains it.
std::string formatPattern(const Pattern& pattern);

// One cell, fields separated by single spaces and padded to line up.
std::string formatCell(const Step& step);

struct PatternTextError {
    int line;             // 1-based
    std::string message;  // what is wrong, without the line number
};

// Reads the text form. Rows left out stay empty. False on the first error,
// which is described in *error.
bool parsePattern(const std::string& text, Pattern* pattern, PatternTextError* error);
