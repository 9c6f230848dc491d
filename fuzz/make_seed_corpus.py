#!/usr/bin/env python3
"""Makes the seed inputs of the fuzz targets in a build directory.

Song files are packed with the build's own `plk pack` from the example and
test pattern texts, and each is also written in the odd forms a song file
can take: "=" or no padding, text and decoy markers before the data, line
breaks after it, truncations, a default-level zlib stream (no marker), and
streams that announce more than they hold. Drum resources come from the
committed WAV files and from broken variants of them. Pattern texts are the
committed seeds and the texts the songs were packed from.

The seeds go to OUT_DIR/songs (for every target that takes a song file's
bytes), OUT_DIR/drum_resources and OUT_DIR/pattern_texts.

Usage: make_seed_corpus.py --plk PLK --source SOURCE_DIR --out OUT_DIR
"""

import argparse
import base64
import hashlib
import pathlib
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

B64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"


def write_seed(directory, data):
    """Stores one seed under the hash of its content (like libFuzzer)."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    directory.mkdir(parents=True, exist_ok=True)
    (directory / hashlib.sha1(data).hexdigest()).write_bytes(data)


def pattern_texts(source):
    """Every pattern text the project keeps for songs, examples and seeds."""
    roots = [source / "examples", source / "tests", source / "fuzz" / "seeds"]
    found = []
    for root in roots:
        if root.is_dir():
            found.extend(p for p in sorted(root.rglob("*.txt")) if looks_like_pattern(p))
    return found


def looks_like_pattern(path):
    """Pattern texts are small text files; build scripts are passed over
    (they would read as patterns of comments)."""
    if path.name == "CMakeLists.txt":
        return False
    try:
        return path.stat().st_size < 64 * 1024 and b"\0" not in path.read_bytes()
    except OSError:
        return False


def song_files(source):
    """Song files kept in the tree, such as the bundled example."""
    found = []
    for root in (source / "examples", source / "tests"):
        if root.is_dir():
            found.extend(sorted(root.rglob("*.plk")))
    return found


def pack(plk, text_path, out_path):
    """True when plk pack accepted the text."""
    result = subprocess.run([str(plk), "pack", str(text_path), "-o", str(out_path)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return result.returncode == 0 and out_path.is_file()


def b64_star(data, pad="*"):
    text = base64.urlsafe_b64encode(data).decode("ascii")
    return text.replace("=", pad)


def utf8_fold(stream):
    """Every stream byte of 0x80 or above as its two-byte UTF-8 form."""
    return bytes(stream).decode("latin-1").encode("utf-8")


def song_text_from_stream(stream, level=9, pad="*"):
    return b64_star(zlib.compress(utf8_fold(stream), level), pad)


def data_start(text):
    """Index of the first "eN" followed by "o" or above (ASCII), or -1."""
    for i in range(len(text) - 2):
        if text[i] == "e" and text[i + 1] == "N" and 0x6F <= ord(text[i + 2]) <= 0x7F:
            return i
    return -1


def decoded_zlib(text):
    """The zlib bytes of a packed song text, or None."""
    start = data_start(text)
    if start < 0:
        return None
    data = text[start:].split()[0].replace("*", "=")
    data += "=" * (-len(data) % 4)
    try:
        return base64.urlsafe_b64decode(data)
    except ValueError:
        return None


def odd_forms(text):
    """The song file forms besides the packed text itself."""
    forms = [text]
    stripped = text.rstrip("\r\n")
    forms.append(stripped)
    forms.append(stripped.replace("*", "="))
    forms.append(stripped.replace("*", ""))
    forms.append(stripped + "\r\n")
    forms.append(stripped + "\n\"")
    forms.append("Plonkbox 2 song, saved from a mail\n" + stripped)
    forms.append("decoy eNo marker first; eNzzzz\n" + stripped)
    forms.append("\x80\xffeN\x80 eN" + stripped)
    for cut in (1, 2, 3, 4, 5, 17, len(stripped) // 2, len(stripped) - 3):
        if 0 < cut < len(stripped):
            forms.append(stripped[:len(stripped) - cut])
    forms.append(stripped[3:])
    compressed = decoded_zlib(stripped)
    if compressed is not None:
        try:
            inflated = zlib.decompress(compressed)
        except zlib.error:
            inflated = None
        if inflated is not None:
            forms.append(b64_star(zlib.compress(inflated, 6)))
            forms.append(b64_star(zlib.compress(inflated, 1)))
            forms.append(b64_star(zlib.compress(inflated + inflated, 9)))
        damaged = bytearray(compressed)
        damaged[len(damaged) // 2] ^= 0x55
        forms.append(b64_star(bytes(damaged)))
    return forms


def synthetic_songs(rng):
    """Song files no pattern text can describe."""
    songs = ["", "eNo", "eNo*", "eNoA", "eNr-____", "\n" * 3]
    songs.append(song_text_from_stream(bytes([0xFF] * 1280)))
    songs.append(song_text_from_stream(bytes([0x1F] * 1568)))
    songs.append(song_text_from_stream(bytes(range(256)) * 6))
    songs.append(song_text_from_stream(bytes([0x01, ord("F"), 0x04 | 0x08]) * 100))
    # Speed 0 on row 0 and effect "D": the rows race.
    speed0 = bytes([0x0C, ord("F"), 0x10, 0x04, ord("D")]) + bytes(300)
    songs.append(song_text_from_stream(speed0))
    # Random, incompressible data: decodes past the 1280-byte buffer.
    songs.append("eNo" + "".join(rng.choice(B64_ALPHABET) for _ in range(2500)))
    songs.append(song_text_from_stream(bytes(rng.randrange(256) for _ in range(1500)), level=9))
    songs.append("".join(chr(rng.randrange(256)) for _ in range(600)))
    return songs


def wave_file(sample_bytes, extra_before=b""):
    fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, 44100, 88200, 2, 16)
    body = b"WAVE" + fmt + extra_before + b"data" + struct.pack("<I", len(sample_bytes)) + sample_bytes
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wave_seeds(source, rng):
    seeds = []
    resources = source / "resources"
    if resources.is_dir():
        seeds.extend(p.read_bytes() for p in sorted(resources.glob("*.wav")))
    samples = bytes(rng.randrange(256) for _ in range(400))
    good = wave_file(samples)
    seeds.append(good)
    seeds.append(good[:40])
    seeds.append(good[:44])
    seeds.append(good[:47])
    claims_more = bytearray(good)
    claims_more[40:44] = struct.pack("<I", 0xFFFFFFFF)
    seeds.append(bytes(claims_more))
    seeds.append(wave_file(samples, extra_before=b"LIST" + struct.pack("<I", 4) + b"dxyz"))
    seeds.append(b"d" + b"a" * 49 + b"t" * 24 + b"a" * 9 + b"\x10\0\0\0")
    seeds.append(b"x" * 99 + b"data")
    seeds.append(b"")
    return seeds


def main():
    parser = argparse.ArgumentParser(description="Make the fuzz seed corpus.")
    parser.add_argument("--plk", required=True, type=pathlib.Path, help="the plk tool of this build")
    parser.add_argument("--source", required=True, type=pathlib.Path, help="the source tree")
    parser.add_argument("--out", required=True, type=pathlib.Path, help="corpus directory to (re)make")
    args = parser.parse_args()

    rng = random.Random(20261222)
    if args.out.exists():
        shutil.rmtree(args.out)
    # One directory per kind of input; run_fuzzers.sh gives each target its kind.
    song_dir = args.out / "songs"
    wave_dir = args.out / "drum_resources"
    text_dir = args.out / "pattern_texts"

    packed = 0
    refused = []
    with tempfile.TemporaryDirectory() as scratch:
        for n, text_path in enumerate(pattern_texts(args.source)):
            write_seed(text_dir, text_path.read_bytes())
            song_path = pathlib.Path(scratch) / f"song{n}.plk"
            if not pack(args.plk, text_path, song_path):
                refused.append(text_path.relative_to(args.source).as_posix())
                continue
            packed += 1
            for form in odd_forms(song_path.read_bytes().decode("latin-1")):
                write_seed(song_dir, form)
    for song_path in song_files(args.source):
        for form in odd_forms(song_path.read_bytes().decode("latin-1")):
            write_seed(song_dir, form)
    for song in synthetic_songs(rng):
        write_seed(song_dir, song)
    for wave in wave_seeds(args.source, rng):
        write_seed(wave_dir, wave)
    write_seed(text_dir, "")

    counts = {d.name: len(list(d.iterdir())) for d in (song_dir, wave_dir, text_dir) if d.is_dir()}
    print(f"seed corpus: {packed} songs packed; " +
          ", ".join(f"{name} {count}" for name, count in sorted(counts.items())))
    if refused:
        # The seeds named bad_* are meant to be refused; anything else is news.
        print("texts plk pack refused (kept as pattern-text seeds): " + ", ".join(refused))
    return 0


if __name__ == "__main__":
    sys.exit(main())
