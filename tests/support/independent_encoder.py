"""An encoder and reference decoder of the .plk song format, written apart
from the player's C++ code so that tests can check one against the other.

Standard library only. A song is given as four channels (A, B, Bass,
Drums), each a list of 64 steps; a step is a dict with the integer fields
"key", "instrument", "volume", "effect" and "param", as `plk dump --json`
prints them (effect -1 and volume 255 when none is given).

Layers, from the inside out:
  stream_from_steps()  steps -> song byte stream (flags byte + value bytes,
                       8 skipped bytes after every channel)
  utf8_fold_encode()   every stream byte of 0x80 or above as its two-byte
                       UTF-8 form
  encode_stream()      the above, then zlib (level 9 by default), then
                       base64url with the chosen pad ("*", "=" or "")

The reference decoder (decode_song_text, steps_from_stream) gives the steps
the player must load from any text, odd or broken, with the player's own
bounds: 1280 compressed bytes, 1920 inflated bytes, 1280 stream bytes, and
every byte past the stream's end read as 0.

Typical use:
    import independent_encoder as enc
    song = enc.empty_song()
    song[0][0] = enc.step(key=ord("Z"), volume=64)
    text = enc.encode_stream(enc.stream_from_steps(song))
"""

import base64
import zlib

CHANNELS = 4
ROWS = 64
TRAILER_BYTES = 8

HAS_KEY = 0x01
HAS_VOLUME = 0x02
HAS_EFFECT = 0x04
HAS_PARAM = 0x08
HAS_INSTRUMENT = 0x10
# Bits the player ignores.
UNUSED_FLAG_BITS = 0xE0

# Fields in the order their bytes follow the flags byte.
FIELD_ORDER = (
    ("key", HAS_KEY),
    ("volume", HAS_VOLUME),
    ("effect", HAS_EFFECT),
    ("param", HAS_PARAM),
    ("instrument", HAS_INSTRUMENT),
)

COMPRESSED_LIMIT = 1280
INFLATED_LIMIT = 1920
STREAM_LIMIT = 1280

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"


def step(key=0, instrument=0, volume=255, effect=-1, param=0):
    """One step; the defaults are the empty step."""
    return {"key": key, "instrument": instrument, "volume": volume,
            "effect": effect, "param": param}


def empty_song():
    """Four channels of 64 empty steps."""
    return [[step() for _ in range(ROWS)] for _ in range(CHANNELS)]


def needed_flags(st):
    """The flag bits a step needs: a field is stored only when it differs
    from the empty step's value."""
    flags = 0
    if st["key"] != 0:
        flags |= HAS_KEY
    if st["volume"] != 255:
        flags |= HAS_VOLUME
    if st["effect"] != -1:
        flags |= HAS_EFFECT
    if st["param"] != 0:
        flags |= HAS_PARAM
    if st["instrument"] != 0:
        flags |= HAS_INSTRUMENT
    return flags


def encode_step(st, flags=None, extra_flag_bits=0):
    """Flags byte plus value bytes. `flags` chooses the stored fields
    (default: the needed ones; a stored field must hold a byte value, so
    store volume 255 or key 0 explicitly only by giving them in `flags`);
    `extra_flag_bits` are ORed in from bits 5 to 7."""
    if flags is None:
        flags = needed_flags(st)
    out = bytearray([(flags | extra_flag_bits) & 0xFF])
    for name, bit in FIELD_ORDER:
        if flags & bit:
            value = st[name]
            if not 0 <= value <= 255:
                raise ValueError("field %s=%d cannot be stored" % (name, value))
            out.append(value)
    return bytes(out)


def stream_from_steps(channels, skip_bytes=None, extra_flag_bits=None,
                      flags=None):
    """The song byte stream of four channels of 64 steps.

    skip_bytes:      None (zeros) or a list of four 8-byte values for the
                     bytes after each channel.
    extra_flag_bits: None or a function (channel, row) -> bits 5..7 to set.
    flags:           None or a function (channel, row) -> the field bits to
                     store for that step (None there: the needed ones).
    """
    out = bytearray()
    for c in range(CHANNELS):
        for r in range(ROWS):
            extra = extra_flag_bits(c, r) if extra_flag_bits else 0
            chosen = flags(c, r) if flags else None
            out += encode_step(channels[c][r], chosen, extra & UNUSED_FLAG_BITS)
        skip = skip_bytes[c] if skip_bytes else bytes(TRAILER_BYTES)
        if len(skip) != TRAILER_BYTES:
            raise ValueError("skip bytes must be 8 long")
        out += bytes(skip)
    return bytes(out)


def utf8_fold_encode(stream_bytes):
    """Every byte as the UTF-8 form of the code point of the same value."""
    return bytes(stream_bytes).decode("latin-1").encode("utf-8")


def base64_star(data, pad="*"):
    """base64url of `data` with `pad` in place of "=" ("" drops padding)."""
    text = base64.urlsafe_b64encode(data)
    return text.replace(b"=", pad.encode("ascii"))


def encode_stream(stream_bytes, pad="*", level=9):
    """The song data text of a stream: UTF-8 fold encoding, zlib at `level`
    and base64url with `pad`."""
    compressed = zlib.compress(utf8_fold_encode(stream_bytes), level)
    return base64_star(compressed, pad)


def song_text(channels, pad="*", prefix=b"", suffix=b"", **stream_options):
    """A whole song file: optional text before and after the data."""
    return prefix + encode_stream(stream_from_steps(channels, **stream_options),
                                  pad) + suffix


# ---------------------------------------------------------------------------
# Reference decoder: what the player loads from any text.

def find_start(text):
    """Index of the first "e", "N", then a signed byte >= 0x6F, or None."""
    for i in range(len(text) - 2):
        if text[i] == 0x65 and text[i + 1] == 0x4E and 0x6F <= text[i + 2] <= 0x7F:
            return i
    return None


def base64_star_decode(text, limit):
    """Bytes the player's decoder writes from `text` (which starts at the
    marker), at most `limit` of them."""
    values = {ord(ch): i for i, ch in enumerate(ALPHABET)}
    out = bytearray()
    pos = 0
    while True:
        group = text[pos:pos + 4]
        if len(group) < 4:
            return bytes(out)
        c1, c2, c3, c4 = group
        star = ord("*")
        if c1 not in values or c2 not in values:
            return bytes(out)
        if c3 not in values and c3 != star:
            return bytes(out)
        if c4 not in values and c4 != star:
            return bytes(out)
        x1, x2 = values[c1], values[c2]
        x3 = values.get(c3, 0)
        x4 = values.get(c4, 0)
        produced = [((x1 << 2) | (x2 >> 4)) & 0xFF]
        if c3 != star:
            produced.append(((x2 << 4) | (x3 >> 2)) & 0xFF)
            if c4 != star:
                produced.append(((x3 << 6) | x4) & 0xFF)
        for b in produced:
            if len(out) >= limit:
                return bytes(out)
            out.append(b)
        pos += 4
        if pos >= len(text) or text[pos] == 0 or c4 == star:
            return bytes(out)


def inflate_prefix(data, limit=INFLATED_LIMIT):
    """The bytes zlib produces from `data` (at most `limit`), also when the
    zlib stream is broken or cut short. Fed a byte at a time so that the
    output before an error is kept."""
    inflater = zlib.decompressobj()
    out = bytearray()
    for i in range(len(data)):
        try:
            out += inflater.decompress(data[i:i + 1], limit - len(out))
        except zlib.error:
            break
        if len(out) >= limit or inflater.eof:
            break
        # Output held back for lack of room never arrives: zlib stops at the
        # destination's end.
    return bytes(out[:limit])


def utf8_fold_decode(data, limit=STREAM_LIMIT):
    """The player's fold: a byte of 0x80 or above combines with the next
    (0 past the end) into one byte; at most `limit` bytes."""
    out = bytearray()
    i = 0
    while i < len(data) and len(out) < limit:
        b = data[i]
        if b < 0x80:
            out.append(b)
            i += 1
        else:
            c = data[i + 1] if i + 1 < len(data) else 0
            out.append(((b << 6) | (c & 0x3F)) & 0xFF)
            i += 2
    return bytes(out)


def decode_song_text(text):
    """The song stream the player decodes from a whole file's bytes."""
    start = find_start(text)
    if start is None:
        return b""
    data = text[start:]
    compressed = base64_star_decode(data, min(len(data), COMPRESSED_LIMIT))
    return utf8_fold_decode(inflate_prefix(compressed))


def steps_from_stream(stream):
    """The steps the player parses from a stream; bytes past its end read
    as 0."""
    pos = 0

    def next_byte():
        nonlocal pos
        value = stream[pos] if pos < len(stream) else 0
        pos += 1
        return value

    channels = []
    for _ in range(CHANNELS):
        steps = []
        for _ in range(ROWS):
            flags = next_byte()
            st = step()
            for name, bit in FIELD_ORDER:
                if flags & bit:
                    st[name] = next_byte()
            steps.append(st)
        pos += TRAILER_BYTES
        channels.append(steps)
    return channels


def as_json_form(channels):
    """The structure `plk dump --json` prints, for comparison after
    json.loads."""
    return {"channels": [{"steps": list(steps)} for steps in channels]}
