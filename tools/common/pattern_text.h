#pragma once
// The text form of a pattern, as `plk dump` prints it and `plk pack` reads
// it: one line per row, the row number then the cells of A, B, Bass and
// Drums separated by "|", each cell "key instrument volume effect param".
// Every value of every field survives the round trip.
//
// Plain functions of their arguments, with no state; any thread. A text of
// any bytes and any length is read without harm: what is not a pattern gets
// a PatternTextError, never a crash.
#include <string>

#include "song/song_writer.h"

// The text of the whole pattern, with a comment header that explains it.
std::string formatPattern(const Pattern& pattern);

// One cell, fields separated by single spaces and padded to line up.
std::string formatCell(const Step& step);

// One row: its number (two digits), then the cells of A, B, Bass and Drums,
// each after " | ": "05 | cell | cell | cell | cell".
std::string formatRow(int row, const Step (&cells)[CHANNEL_COUNT]);

struct PatternTextError {
    int line;             // 1-based; 0 for the text as a whole
    std::string message;  // what is wrong, without the line number
};

// Reads the text form: lines end in LF, CR LF or CR, a UTF-8 byte order
// mark at the start is skipped. Rows left out stay empty, but a text with
// no row at all is refused. False on the first error, which is described in
// *error (line 0: the text as a whole); a bad field is quoted only in part,
// with its control characters made visible.
bool parsePattern(const std::string& text, Pattern* pattern, PatternTextError* error);
