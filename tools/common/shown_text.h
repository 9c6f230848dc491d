#pragma once
// Text from outside (file names, arguments, fields of a pattern text) made
// safe to put on a terminal or into a message. A name may hold any bytes:
// an escape sequence in it would clear the screen or move the cursor, and a
// byte that is no character in UTF-8 may be a control on some terminals.
//
// Plain functions of their arguments; any thread.
#include <cstddef>
#include <string>

// `bytes` with every control character (C0, DEL and the C1 range) and every
// byte that is not part of a UTF-8 character written as \xHH; everything
// else as it is. On Windows names are in the ANSI code page, not UTF-8, so
// there bytes from 0x80 up are left as they are. Every message and screen of
// plk, and every error of the pattern text, shows names and fields through
// this.
std::string shownText(const std::string& bytes);

// How much of a bad field or an unknown argument a message quotes: enough
// to find it, and one of a megabyte does not fill the screen.
constexpr size_t EXCERPT_CHARACTERS = 24;

// At most `characters` characters of `bytes` (cut between characters, not
// inside one) through shownText, ending in "..." when something was cut: for
// quoting a bad field of any length.
std::string shownExcerpt(const std::string& bytes, size_t characters);

// A file name as UTF-8, for JSON: on Windows names come in the ANSI code
// page and are converted; elsewhere they are the bytes as they are, which
// need not be UTF-8 (the JSON writer stands in U+FFFD for a stray byte).
std::string nameAsUtf8(const std::string& name);

// The bytes of the UTF-8 character that starts at bytes[at] (1 to 4), or 0
// when no well-formed character starts there (a stray continuation byte, a
// cut or overlong sequence, a surrogate, a value past U+10FFFF).
size_t utf8CharacterBytes(const std::string& bytes, size_t at);
