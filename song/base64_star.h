#pragma once
// base64url (RFC 4648 alphabet) with "*" as the pad character.
#include <cstddef>
#include <cstdint>

// The 64 characters in the order of their values; the writer encodes with it.
constexpr char BASE64_STAR_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Decodes groups of four characters from `in` (which ends at its first NUL
// or after inLength characters) into `out`. `limit` is the most bytes that
// may be written; 0 means no limit. Returns the count written, or -1 when
// the input stops inside a group, holds a bad character, or would pass the
// limit; bytes already written stay in place. When bytesWritten is given it
// receives the number of bytes written in either case.
int decodeBase64Star(uint8_t* out, const char* in, size_t inLength, int limit,
                     int* bytesWritten = nullptr);
