// The text form of a pattern.
#include "tools/common/pattern_text.h"

#include <cstdio>
#include <vector>

#include "tools/common/shown_text.h"

namespace {

// parsePattern reads this back with the dump, so each line must start with '#'; one without it
// would be taken for a row and refused.
const char* const HEADER =
    "# plonkbox 2 pattern: one line per row, rows 00 to 63 (decimal).\n"
    "# Each line: the row number, then one cell per channel (A, B, Bass,\n"
    "# Drums), cells separated by \"|\". A cell has five fields:\n"
    "#   key  instrument  volume  effect  param\n"
    "# key, effect: the character (e.g. Z, Q, 1, A) or $HH for any other\n"
    "#              code; \".\" for none (key 0, effect -1).\n"
    "# instrument, volume, param: two hex digits; \"..\" for none\n"
    "#              (instrument 0, volume FF, param 00).\n"
    "# Lines starting with '#' are comments; rows left out are empty.\n";

// Characters that stand for themselves; "." means none, "$" starts an
// escape and "|" separates cells, "#" would look like a comment.
bool isPlainCharacter(int code) {
    // formatCode and parseCode share this test, which keeps them in step: a character written as
    // itself is also accepted as itself. Blanks, controls and codes from 7F up go out as $HH.
    return code > 0x20 && code < 0x7F && code != '.' && code != '$' && code != '|' && code != '#';
}

std::string hexByte(int value) {
    char text[3];
    // The mask keeps the low byte, so two digits and the final zero always fit in text.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value) & 0xFFu);
    return text;
}

// A key or effect: "." for `none`, the character, or $HH; three wide.
std::string formatCode(int value, int none) {
    // none is compared first because it differs by field: 0 gives "." as a key, but "$00" as an
    // effect, whose none is -1.
    if (value == none) return ".  ";
    if (isPlainCharacter(value)) return std::string(1, static_cast<char>(value)) + "  ";
    return "$" + hexByte(value);
}

std::string formatNumber(int value, int none) {
    return value == none ? ".." : hexByte(value);
}

// ---- parsing ------------------------------------------------------------

const char* const UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Holds the words only; parsePattern adds the line number, which the functions below it do not
// know.
struct Failure {
    std::string message;
};

// Fields come straight from the input and can have any length, so messages carry an excerpt.
std::string quoted(const std::string& field) { return "'" + shownExcerpt(field, EXCERPT_CHARACTERS) + "'"; }

// The lines of a text, whichever of LF, CR LF or CR ends them.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch != '\n' && ch != '\r') {
            line += ch;
            continue;
        }
        // Skipping the LF makes CR LF one line end. "a\r\r\n" gives "a" and one empty line: the
        // first CR stands alone, the second pairs with the LF.
        if (ch == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        // Empty lines are kept, since parsePattern derives line numbers from the index.
        lines.push_back(line);
        line.clear();
    }
    // A final line break does not start another line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Keeps empty parts and returns one more part than there are separators, so there is always a
// parts[0]: "5|" gives "5" and "".
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char ch : text) {
        if (ch == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    parts.push_back(part);
    return parts;
}

bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r';
}

// Unlike splitOn, a run of blanks separates once and makes no empty field. formatCode pads codes
// to three characters, so dumped cells hold such runs; a blank cell yields no fields.
std::vector<std::string> splitFields(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    for (char ch : text) {
        if (isSpace(ch)) {
            if (!field.empty()) fields.push_back(field);
            field.clear();
        } else {
            field += ch;
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

// The second loop stops at first, so a text of blanks only gives an empty string. For " 05 " first
// is 1 and last is 3, which leaves "05".
std::string trimmed(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && isSpace(text[first])) ++first;
    size_t last = text.size();
    while (last > first && isSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Two hex digits, or -1.
int parseHexByte(const std::string& text) {
    // The exact length refuses "1" and "123"; "40" gives 4 * 16 + 0 = 64.
    if (text.size() != 2) return -1;
    int high = hexDigit(text[0]);
    int low = hexDigit(text[1]);
    if (high < 0 || low < 0) return -1;
    return high * 16 + low;
}

// Both spellings work in every field, whatever its width, so ". . . . ." is a valid empty cell.
bool isNone(const std::string& field) {
    return field == "." || field == "..";
}

bool parseCode(const std::string& field, const char* what, int none, int* value, Failure* failure) {
    if (isNone(field)) {
        *value = none;
        return true;
    }
    if (field.size() == 1 && isPlainCharacter(static_cast<unsigned char>(field[0]))) {
        *value = static_cast<unsigned char>(field[0]);
        return true;
    }
    // Only a '$' with two more characters counts as an escape. A lone "$" is not a plain character
    // either, so it falls through to the general message at the end.
    if (field.size() == 3 && field[0] == '$') {
        int byte = parseHexByte(field.substr(1));
        if (byte >= 0) {
            *value = byte;
            return true;
        }
        failure->message = std::string("bad hex in ") + what + " " + quoted(field) + " (want $00 to $FF)";
        return false;
    }
    failure->message = std::string("bad ") + what + " " + quoted(field) + " (want one character, $HH or '.')";
    return false;
}

// Typing out the none value means the same as dots: "FF" as a volume and ".." both give 255.
bool parseNumber(const std::string& field, const char* what, int none, int* value, Failure* failure) {
    if (isNone(field)) {
        *value = none;
        return true;
    }
    int byte = parseHexByte(field);
    if (byte < 0) {
        failure->message = std::string("bad hex in ") + what + " " + quoted(field) + " (want two hex digits or '..')";
        return false;
    }
    *value = byte;
    return true;
}

bool parseCell(const std::string& text, int channel, Step* step, Failure* failure) {
    std::vector<std::string> fields = splitFields(text);
    if (fields.size() != 5) {
        failure->message = std::string("channel ") + CHANNEL_NAMES[channel] + " has " +
                           std::to_string(fields.size()) +
                           " fields, want 5 (key instrument volume effect param)";
        return false;
    }
    int key, instrument, volume, effect, param;
    // The chain stops at the first bad field from the left, so one fault is reported. *step is
    // assigned after all five have been read, and a bad cell leaves it unchanged.
    if (!parseCode(fields[0], "key", 0, &key, failure) ||
        !parseNumber(fields[1], "instrument", 0, &instrument, failure) ||
        !parseNumber(fields[2], "volume", NO_VOLUME, &volume, failure) ||
        !parseCode(fields[3], "effect", NO_EFFECT, &effect, failure) ||
        !parseNumber(fields[4], "param", 0, &param, failure)) {
        // Puts the channel in front of the field's own message, as in "channel A: bad key 'ZZ'".
        failure->message = std::string("channel ") + CHANNEL_NAMES[channel] + ": " + failure->message;
        return false;
    }
    *step = Step{key, instrument, volume, effect, param};
    return true;
}

// Decimal 0 to 63, one or two digits.
int parseRowNumber(const std::string& text) {
    // Two digits at most also keep the sum below from overflowing, however long the text is.
    if (text.empty() || text.size() > 2) return -1;
    int row = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return -1;
        row = row * 10 + (ch - '0');
    }
    return row < ROWS_PER_PATTERN ? row : -1;
}

bool parseRowLine(const std::string& line, Pattern* pattern, bool* seen, Failure* failure) {
    std::vector<std::string> parts = splitOn(line, '|');
    std::string rowText = trimmed(parts[0]);
    int row = parseRowNumber(rowText);
    if (row < 0) {
        failure->message = "bad row number " + quoted(rowText) + " (want 00 to 63)";
        return false;
    }
    // Rows are compared by number, so "5" and "05" are duplicates. This comes before the cell
    // count, so a repeated row is named as such even when its cells are wrong too. rowText needs
    // no quoting here: it is known to be one or two digits.
    if (seen[row]) {
        failure->message = "duplicate row " + rowText;
        return false;
    }
    // The row number takes the first part, so four cells make five parts.
    if (parts.size() != CHANNEL_COUNT + 1) {
        failure->message = "row " + rowText + " has " + std::to_string(parts.size() - 1) +
                           " cells, want 4 (A | B | Bass | Drums)";
        return false;
    }
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        // Cells go straight into the pattern: a fault in the third channel leaves the first two
        // already stored.
        if (!parseCell(parts[c + 1], c, &pattern->steps[c][row], failure)) return false;
    }
    // Marked once all cells have parsed.
    seen[row] = true;
    return true;
}

// Only a '#' that comes first makes a comment; later in a row it is read as part of a field.
bool isBlankOrComment(const std::string& line) {
    std::string text = trimmed(line);
    return text.empty() || text[0] == '#';
}

}  // namespace

// Codes take three characters and numbers two, so a cell is 3 + 2 + 2 + 3 + 2 plus four blanks, 16
// in all, and the columns line up under the heading in formatPattern.
std::string formatCell(const Step& step) {
    return formatCode(step.key, 0) + " " + formatNumber(step.instrument, 0) + " " +
           formatNumber(step.volume, NO_VOLUME) + " " + formatCode(step.effect, NO_EFFECT) + " " +
           formatNumber(step.param, 0);
}

std::string formatRow(int row, const Step (&cells)[CHANNEL_COUNT]) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", row);
    std::string text = number;
    for (const Step& cell : cells) text += " | " + formatCell(cell);
    return text;
}

std::string formatPattern(const Pattern& pattern) {
    std::string text = HEADER;
    text += "#\n#  | A                | B                | Bass             | Drums\n";
    for (int r = 0; r < ROWS_PER_PATTERN; ++r) {
        Step cells[CHANNEL_COUNT];
        // Steps are stored by channel and then row, while the text runs row by row, so each row is
        // gathered first.
        for (int c = 0; c < CHANNEL_COUNT; ++c) cells[c] = pattern.steps[c][r];
        text += formatRow(r, cells) + "\n";
    }
    return text;
}

// The pattern is emptied first, which is what makes rows left out read as empty. On failure it
// keeps what was read before the fault, so use it only after true; *error is written only on
// failure.
bool parsePattern(const std::string& text, Pattern* pattern, PatternTextError* error) {
    *pattern = emptyPattern();
    bool seen[ROWS_PER_PATTERN] = {};
    // Editors on Windows may start a UTF-8 text with a byte order mark.
    const bool marked = text.compare(0, 3, UTF8_BYTE_ORDER_MARK) == 0;
    // The mark must go before splitting, or a first line starting with '#' would not be seen as a
    // comment.
    const std::vector<std::string> lines = splitLines(marked ? text.substr(3) : text);
    bool anyRow = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isBlankOrComment(lines[i])) continue;
        Failure failure;
        if (!parseRowLine(lines[i], pattern, seen, &failure)) {
            // i also counts the blank and comment lines skipped above, so this is the line an
            // editor shows.
            error->line = static_cast<int>(i + 1);
            error->message = failure.message;
            return false;
        }
        anyRow = true;
    }
    // An empty text, or one of comments only, is no dump (a dump holds all
    // 64 rows): most likely the wrong file, or a cut one.
    if (!anyRow) {
        *error = PatternTextError{0, "no row in the text (a row is a line such as \"00 | Z 01 .. . .. | ...\"; "
                                     "plk dump prints all 64)"};
        return false;
    }
    return true;
}
