// Names and fields made safe to show.
#include "tools/common/shown_text.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Turns arbitrary bytes into printable text by walking them piece by piece: a control character or
// a byte outside any well-formed UTF-8 character becomes \xHH, and the rest is copied. Escaping
// and excerpt cutting both take character lengths from utf8CharacterBytes, so they agree on where
// a character ends. This constant switches that decoding off on Windows, where bytes from 0x80 up
// pass through, and nameAsUtf8 converts through UTF-16 instead.
constexpr bool NAMES_ARE_UTF8 = false;
#else
constexpr bool NAMES_ARE_UTF8 = true;
#endif

void appendHexByte(std::string* out, unsigned char byte) {
    // Four characters and the terminator fit: 0x1B becomes \x1B.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
    *out += escaped;
}

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The bytes shown as one piece from `at`: a whole character, or one byte.
size_t pieceBytes(const std::string& bytes, size_t at) {
    if (!NAMES_ARE_UTF8) return 1;
    const size_t length = utf8CharacterBytes(bytes, at);
    // A stray byte counts as one piece; with 0, shownExcerpt would use up its count without moving
    // past it.
    return length == 0 ? 1 : length;
}

}  // namespace

size_t utf8CharacterBytes(const std::string& bytes, size_t at) {
    if (at >= bytes.size()) return 0;
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80;  // the range of the byte after the lead
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of values below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // `at` is below size() here, so the subtraction cannot wrap. A character cut off by the end,
    // such as E2 82 alone, gives 0.
    if (bytes.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(bytes[at + i]);
        // Only the second byte has the narrowed range: E0 9F 80 fails because 9F is below A0,
        // while later bytes may be anything from 80 to BF.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

std::string shownText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        if (isControl(byte)) {
            appendHexByte(&out, byte);
            at += 1;
            continue;
        }
        if (byte < 0x80 || !NAMES_ARE_UTF8) {
            out += static_cast<char>(byte);
            at += 1;
            continue;
        }
        const size_t length = utf8CharacterBytes(bytes, at);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool c1Control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0;
        if (length == 0 || c1Control) {
            // A C1 control is escaped whole, so C2 85 becomes \xC2\x85. A stray byte is escaped
            // alone, and decoding resumes at the very next byte.
            const size_t shown = length == 0 ? 1 : length;
            for (size_t i = 0; i < shown; ++i) appendHexByte(&out, static_cast<unsigned char>(bytes[at + i]));
            at += shown;
            continue;
        }
        out.append(bytes, at, length);
        at += length;
    }
    return out;
}

std::string shownExcerpt(const std::string& bytes, size_t characters) {
    size_t end = 0;
    for (size_t taken = 0; end < bytes.size() && taken < characters; ++taken) end += pieceBytes(bytes, end);
    // Cutting comes before escaping, so no \xHH is ever split. The result can therefore be longer
    // than `characters`, as one control byte shows as four.
    if (end >= bytes.size()) return shownText(bytes);
    return shownText(bytes.substr(0, end)) + "...";
}

std::string nameAsUtf8(const std::string& name) {
#ifdef _WIN32
    if (name.empty()) return name;
    const int inBytes = static_cast<int>(name.size());
    // The first call of each pair only measures. The explicit length leaves the terminator out of
    // the count, and a failed measurement returns the name unchanged.
    const int wide = MultiByteToWideChar(CP_ACP, 0, name.data(), inBytes, nullptr, 0);
    if (wide <= 0) return name;
    std::wstring characters(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), inBytes, &characters[0], wide);
    const int outBytes = WideCharToMultiByte(CP_UTF8, 0, characters.data(), wide, nullptr, 0, nullptr, nullptr);
    if (outBytes <= 0) return name;
    std::string utf8(static_cast<size_t>(outBytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, characters.data(), wide, &utf8[0], outBytes, nullptr, nullptr);
    return utf8;
#else
    return name;
#endif
}
