// base64url decoding with "*" as the pad character.
#include "song/base64_star.h"

namespace {

constexpr int8_t NOT_IN_ALPHABET = -1;
constexpr char PAD = '*';

struct ReverseTable {
    int8_t value[128];
};

constexpr ReverseTable makeReverseTable() {
    ReverseTable table{};
    for (int8_t& v : table.value) v = NOT_IN_ALPHABET;
    for (int i = 0; i < 64; ++i) {
        table.value[static_cast<unsigned char>(BASE64_STAR_ALPHABET[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr ReverseTable REVERSE = makeReverseTable();

// The alphabet value of a character, or NOT_IN_ALPHABET (NUL and every
// byte of 0x80 or above included).
int alphabetValue(char ch) {
    unsigned char code = static_cast<unsigned char>(ch);
    if (code >= 128) return NOT_IN_ALPHABET;
    return REVERSE.value[code];
}

// The character at `pos`, with the end of the input read as NUL.
char charAt(const char* in, size_t inLength, size_t pos) {
    return pos < inLength ? in[pos] : '\0';
}

struct Writer {
    uint8_t* out;
    int limit;
    int count;
};

// False when the byte would pass the limit; it is then not written.
bool writeByte(Writer& writer, int byte) {
    if (writer.limit != 0 && writer.count >= writer.limit) return false;
    writer.out[writer.count] = static_cast<uint8_t>(byte & 0xFF);
    ++writer.count;
    return true;
}

int finish(const Writer& writer, int result, int* bytesWritten) {
    if (bytesWritten != nullptr) *bytesWritten = writer.count;
    return result;
}

}  // namespace

int decodeBase64Star(uint8_t* out, const char* in, size_t inLength, int limit, int* bytesWritten) {
    Writer writer = {out, limit, 0};
    size_t pos = 0;
    for (;;) {
        char c1 = charAt(in, inLength, pos);
        char c2 = charAt(in, inLength, pos + 1);
        char c3 = charAt(in, inLength, pos + 2);
        char c4 = charAt(in, inLength, pos + 3);
        int x1 = alphabetValue(c1);
        int x2 = alphabetValue(c2);
        int x3 = alphabetValue(c3);
        int x4 = alphabetValue(c4);
        bool pad3 = c3 == PAD;
        bool pad4 = c4 == PAD;
        if (x1 < 0 || x2 < 0 || (x3 < 0 && !pad3) || (x4 < 0 && !pad4)) {
            return finish(writer, -1, bytesWritten);
        }
        if (!writeByte(writer, (x1 << 2) | (x2 >> 4))) return finish(writer, -1, bytesWritten);
        if (!pad3) {
            if (!writeByte(writer, (x2 << 4) | (x3 >> 2))) return finish(writer, -1, bytesWritten);
            if (!pad4 && !writeByte(writer, (x3 << 6) | x4)) return finish(writer, -1, bytesWritten);
        }
        pos += 4;
        if (charAt(in, inLength, pos) == '\0' || pad4) return finish(writer, writer.count, bytesWritten);
    }
}
