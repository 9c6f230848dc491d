"""plk dump and plk pack against an independent encoder of the song format.

Every run makes songs no run has seen before (the seed is printed, and
PLK_TEST_SEED repeats a run), writes them in every odd form the player must
accept, and compares `plk dump --json` with the steps computed here.

usage: test_plk_dump_pack.py PLK_EXECUTABLE SOURCE_DIR
"""

import json
import os
import random
import subprocess
import sys
import unittest

SOURCE_DIR = None
PLK = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import independent_encoder as enc  # noqa: E402
import plk_testing as T  # noqa: E402
from full_filesystem import full_filesystem  # noqa: E402

SEED = T.test_seed()

FIELDS = [name for name, _ in enc.FIELD_ORDER]
BITS = dict(enc.FIELD_ORDER)

EMPTY_CELL = ".   .. .. .   .."
ROW_0 = "00 | Z   02 40 1   12 | %s | %s | %s\n" % (EMPTY_CELL, EMPTY_CELL, EMPTY_CELL)
ROW_63 = "63 | %s | %s | %s | $E9 .. 00 .   ..\n" % (EMPTY_CELL, EMPTY_CELL, EMPTY_CELL)
NO_SPACE = b"No space left on device"


def run_plk(*args, stdin=None):
    return T.run_plk(PLK, *args, input=stdin, timeout=60)


def json_text(channels):
    """The exact line `plk dump --json` prints."""
    return json.dumps(enc.as_json_form(channels))


class RandomSong:
    """Random steps, each field stored or not at random, with the flags
    that store exactly the chosen fields."""

    def __init__(self, rng, density=0.5, field_chance=0.5, noisy=False):
        self.channels = enc.empty_song()
        self.stored = [[0] * enc.ROWS for _ in range(enc.CHANNELS)]
        for c in range(enc.CHANNELS):
            for r in range(enc.ROWS):
                if rng.random() >= density:
                    continue
                flags = 0
                for name in FIELDS:
                    if rng.random() < field_chance:
                        flags |= BITS[name]
                        # Any byte, the empty step's own values included
                        # (volume 255 or key 0 stored explicitly).
                        self.channels[c][r][name] = rng.randint(0, 255) if noisy else rng.choice(
                            [0, 255, rng.randint(0, 255), ord(rng.choice("ZQ2m01234ACDF"))])
                self.stored[c][r] = flags

    def stream(self, rng=None, odd_flags=False, odd_skips=False):
        extra = None
        skips = None
        if odd_flags:
            bits = [[rng.choice([0x20, 0x40, 0x80, 0xE0, 0]) for _ in range(enc.ROWS)]
                    for _ in range(enc.CHANNELS)]
            extra = lambda c, r: bits[c][r]  # noqa: E731
        if odd_skips:
            skips = [bytes(rng.randint(1, 255) for _ in range(8)) for _ in range(enc.CHANNELS)]
        return enc.stream_from_steps(self.channels, skip_bytes=skips, extra_flag_bits=extra,
                                     flags=lambda c, r: self.stored[c][r])


def decoy_prefix(rng):
    """Text before the data, with look-alikes of the start marker that do
    not qualify."""
    parts = ["song: ", "eN", "eNa", "eNn", "e N", "EN", "eM", "eN\x80", "eN\xff", "e", "N",
             "\n", "eNQ", "eN0", " %d " % rng.randint(0, 999)]
    while True:
        text = "".join(rng.choice(parts) for _ in range(rng.randint(1, 12))).encode("latin-1")
        if enc.find_start(text + b"eN") is None:
            return text


class DumpOfIndependentSongs(T.FolderPerTest):

    def setUp(self):
        self.rng = random.Random(SEED)
        super().setUp()
        self.count = 0


    def write(self, data):
        self.count += 1
        path = os.path.join(self.folder, "song%d.plk" % self.count)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def dump_json(self, data):
        result = run_plk("dump", "--json", self.write(data))
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("ascii").rstrip("\n")

    def check(self, data, expected, what):
        self.assertEqual(self.dump_json(data), json_text(expected),
                         "%s (seed %d)" % (what, SEED))

    def test_songs_in_every_readable_form(self):
        forms = [
            ("plain", {}),
            ("equals sign as pad", {"pad": "="}),
            ("no padding", {"pad": ""}),
            ("line break after", {"suffix": b"\n"}),
            ("no padding, line break after", {"pad": "", "suffix": b"\r\n"}),
            ("text and decoys before", {"prefix": True}),
            ("high flag bits", {"odd_flags": True}),
            ("non-zero skip bytes", {"odd_skips": True}),
            ("everything odd", {"prefix": True, "pad": "=", "suffix": b"\n",
                                "odd_flags": True, "odd_skips": True}),
        ]
        for name, form in forms:
            for _ in range(6):
                song = RandomSong(self.rng, density=self.rng.choice([0.1, 0.3, 0.5]))
                stream = song.stream(self.rng, form.get("odd_flags"), form.get("odd_skips"))
                if len(stream) > enc.STREAM_LIMIT or len(enc.utf8_fold_encode(stream)) > 1800:
                    continue
                prefix = decoy_prefix(self.rng) if form.get("prefix") else b""
                text = prefix + enc.encode_stream(stream, form.get("pad", "*")) + form.get("suffix", b"")
                # The reference decoder must agree with the steps themselves.
                self.assertEqual(enc.steps_from_stream(enc.decode_song_text(text)), song.channels)
                self.check(text, song.channels, name)

    def test_stream_byte_E9_stored_as_C3_A9(self):
        song = enc.empty_song()
        song[self.rng.randrange(4)][self.rng.randrange(64)] = enc.step(key=0xE9, param=0xE9)
        stream = enc.stream_from_steps(song)
        self.assertIn(b"\xc3\xa9", enc.utf8_fold_encode(stream))
        self.check(enc.encode_stream(stream), song, "0xE9")

    def test_streams_announcing_more_than_they_hold(self):
        for _ in range(10):
            stream = RandomSong(self.rng, density=0.8).stream()
            cut = stream[:self.rng.randint(0, len(stream) - 1)]
            expected = enc.steps_from_stream(cut)
            self.check(enc.encode_stream(cut), expected, "stream cut at %d" % len(cut))
        # All flags, no value bytes: every field reads as 0.
        flags_only = bytes([0x1F]) * 64
        self.check(enc.encode_stream(flags_only), enc.steps_from_stream(flags_only), "flags only")

    def test_data_decoding_past_1280_bytes(self):
        for _ in range(6):
            song = RandomSong(self.rng, density=1.0, field_chance=1.0, noisy=True)
            stream = song.stream(self.rng, odd_skips=True)
            text = enc.encode_stream(stream, self.rng.choice(["*", "=", ""]))
            self.assertGreater(len(text), 1280 * 4 // 3)
            self.assertGreater(len(enc.decode_song_text(text)), 500)
            self.check(text, enc.steps_from_stream(enc.decode_song_text(text)), "long data")

    def test_default_zlib_level_loads_empty(self):
        stream = RandomSong(self.rng).stream()
        for level in (-1, 6, 1):
            self.check(enc.encode_stream(stream, level=level), enc.empty_song(), "level %d" % level)

    def test_empty_file_and_random_bytes(self):
        self.check(b"", enc.empty_song(), "empty file")
        for _ in range(10):
            data = bytes(self.rng.randrange(256) for _ in range(self.rng.randint(1, 3000)))
            self.check(data, enc.steps_from_stream(enc.decode_song_text(data)), "random bytes")
        # Random base64 text after a real marker: zlib sees garbage.
        for _ in range(10):
            tail = "".join(self.rng.choice(enc.ALPHABET + "*") for _ in range(self.rng.randint(1, 400)))
            data = ("eNq" + tail).encode("ascii")
            self.check(data, enc.steps_from_stream(enc.decode_song_text(data)), "random data")


class PackAndRoundTrip(T.FolderPerTest):

    def setUp(self):
        self.rng = random.Random(SEED ^ 0x5A5A)
        super().setUp()


    def test_dump_pack_dump_gives_the_same_steps(self):
        for i in range(8):
            song = RandomSong(self.rng, density=self.rng.choice([0.1, 0.4]))
            original = self.path("in%d.plk" % i)
            with open(original, "wb") as f:
                f.write(enc.encode_stream(song.stream()))
            text = run_plk("dump", original)
            self.assertEqual(text.returncode, 0, text.stderr)
            packed = self.path("out%d.plk" % i)
            result = run_plk("pack", "-", "-o", packed, stdin=text.stdout)
            self.assertEqual(result.returncode, 0, result.stderr)
            again = run_plk("dump", "--json", packed)
            self.assertEqual(again.stdout.decode().rstrip("\n"), json_text(song.channels),
                             "seed %d" % SEED)
            with open(packed, "rb") as f:
                data = f.read()
            # Only the needed fields, real zlib level 9, "*" as pad.
            self.assertEqual(data, enc.encode_stream(enc.stream_from_steps(song.channels)))

    def test_packed_file_is_what_the_independent_encoder_makes(self):
        song = enc.empty_song()
        song[0][0] = enc.step(key=ord("Z"), instrument=2, volume=64, effect=ord("1"), param=0x12)
        song[3][63] = enc.step(key=0xE9, volume=0)
        text = self.path("song.txt")
        with open(text, "w") as f:
            f.write("00 | Z 02 40 1 12 | . .. .. . .. | . .. .. . .. | . .. .. . ..\n"
                    "63 | . .. .. . .. | . .. .. . .. | . .. .. . .. | $E9 .. 00 . ..\n")
        out = self.path("song.plk")
        self.assertEqual(run_plk("pack", text, "-o", out).returncode, 0)
        with open(out, "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(b"eN"))
        self.assertEqual(data, enc.encode_stream(enc.stream_from_steps(song)))

    def test_demo_song_is_packed_from_its_text(self):
        out = self.path("demo.plk")
        result = run_plk("pack", os.path.join(SOURCE_DIR, "examples", "demo.txt"), "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f, open(os.path.join(SOURCE_DIR, "examples", "demo.plk"), "rb") as g:
            self.assertEqual(f.read(), g.read())

    def test_song_too_big_to_store(self):
        text = self.path("full.txt")
        with open(text, "w") as f:
            for r in range(64):
                f.write("%02d | Z 01 02 3 04 | Z 01 02 3 04 | Z 01 02 3 04 | Z 01 02 3 04\n" % r)
        result = run_plk("pack", text, "-o", self.path("full.plk"))
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"more than 1280 stream bytes", result.stderr)
        self.assertFalse(os.path.exists(self.path("full.plk")))


class CommandLine(T.FolderPerTest):

    def setUp(self):
        super().setUp()


    def test_help(self):
        for args in (["--help"], ["dump", "--help"], ["pack", "--help"]):
            result = run_plk(*args)
            self.assertEqual(result.returncode, 0, args)
            self.assertIn(b"usage: plk", result.stdout)

    def test_bad_arguments_print_usage_and_exit_2(self):
        for args in ([], ["frobnicate"], ["dump"], ["dump", "--xml", "a.plk"], ["dump", "a", "b"],
                     ["pack"], ["pack", "a.txt"], ["pack", "a.txt", "-o"], ["pack", "-q", "x"]):
            result = run_plk(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(b"usage: plk", result.stderr, args)

    def test_unreadable_files_are_named_with_a_reason(self):
        missing = self.path("missing.plk")
        cases = [
            (["dump", missing], missing, b"No such file"),
            (["dump", "--json", self.folder], self.folder, b"is a directory"),
            (["pack", missing, "-o", self.path("x.plk")], missing, b"No such file"),
        ]
        for args, named, reason in cases:
            result = run_plk(*args)
            self.assertEqual(result.returncode, 1, args)
            self.assertIn(named.encode(), result.stderr)
            self.assertIn(reason, result.stderr)
            self.assertEqual(result.stdout, b"")

    def test_unwritable_output(self):
        text = self.path("one_row.txt")
        with open(text, "w") as f:
            f.write(ROW_0)
        out = os.path.join(self.path("no_such_dir"), "x.plk")
        result = run_plk("pack", text, "-o", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn(out.encode(), result.stderr)

    def test_bad_text_names_the_line_and_exits_2(self):
        text = self.path("bad.txt")
        with open(text, "w") as f:
            f.write("# fine\n00 | . .. .. . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n"
                    "01 | . .. XY . .. | . .. .. . .. | . .. .. . .. | . .. .. . ..\n")
        result = run_plk("pack", text, "-o", self.path("bad.plk"))
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"bad.txt:3:", result.stderr)
        self.assertIn(b"volume 'XY'", result.stderr)

    def test_unknown_arguments_are_quoted_in_part(self):
        huge = "y" * 100000
        for args in (["--" + huge], ["dump", "--" + huge, "a.plk"], ["pack", "-" + huge]):
            result = run_plk(*args)
            self.assertEqual(result.returncode, 2, args[0])
            unknown = next(a for a in args if len(a) > 1000)
            self.assertIn(b"'" + unknown[:24].encode() + b"...'", result.stderr)
            self.assertLess(len(result.stderr), 4000)

    def test_the_text_is_never_its_own_output(self):
        text = self.path("d.txt")
        with open(text, "w") as f:
            f.write(ROW_0)
        os.link(text, self.path("hard.txt"))
        os.symlink(text, self.path("soft.plk"))
        for output in (text, self.path("hard.txt"), self.path("soft.plk"),
                       os.path.join(self.folder, ".", "d.txt")):
            result = run_plk("pack", text, "-o", output)
            self.assertEqual(result.returncode, 2, output)
            self.assertIn(b"is the text itself", result.stderr)
            with open(text) as f:
                self.assertEqual(f.read(), ROW_0, output)

    def test_text_dump_is_commented_and_complete(self):
        song = self.path("empty.plk")
        open(song, "wb").close()
        result = run_plk("dump", song)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().splitlines()
        rows = [line for line in lines if not line.startswith("#")]
        self.assertEqual(len(rows), 64)
        self.assertEqual(rows[63], "63 | " + " | ".join([".   .. .. .   .."] * 4))
        self.assertTrue(any("key" in line for line in lines if line.startswith("#")))


class TextAsPeopleWriteIt(T.FolderPerTest):
    """Texts from other editors and systems: every kind of line end, a byte
    order mark; and texts that are no pattern at all."""

    def setUp(self):
        super().setUp()
        self.song = enc.empty_song()
        self.song[0][0] = enc.step(key=ord("Z"), instrument=2, volume=0x40, effect=ord("1"), param=0x12)
        self.song[3][63] = enc.step(key=0xE9, volume=0)


    def pack(self, content):
        text = os.path.join(self.folder, "text.txt")
        song = os.path.join(self.folder, "song.plk")
        with open(text, "wb") as f:
            f.write(content)
        return run_plk("pack", text, "-o", song), song

    def test_line_ends_and_byte_order_mark(self):
        lines = ["# a comment", ROW_0.rstrip("\n"), "", ROW_63.rstrip("\n")]
        bom = b"\xef\xbb\xbf"
        cases = [
            ("LF", b"", "\n", "\n"),
            ("CR LF", b"", "\r\n", "\r\n"),
            ("CR (old Mac)", b"", "\r", "\r"),
            ("CR, no final line end", b"", "\r", ""),
            ("byte order mark, LF", bom, "\n", "\n"),
            ("byte order mark, CR LF", bom, "\r\n", "\r\n"),
            ("byte order mark, CR", bom, "\r", "\r"),
        ]
        for name, start, end, last in cases:
            result, song = self.pack(start + (end.join(lines) + last).encode())
            self.assertEqual(result.returncode, 0, "%s: %s" % (name, result.stderr))
            dumped = run_plk("dump", "--json", song)
            self.assertEqual(dumped.stdout.decode().rstrip("\n"), json_text(self.song), name)

    def test_texts_without_a_row_are_refused(self):
        cases = [
            ("empty", b""),
            ("blank lines", b"\n\r\n  \n"),
            ("comments only", b"# plonkbox 2 pattern\n# nothing here\n"),
            ("a byte order mark only", b"\xef\xbb\xbf"),
            ("comments with CR line ends", b"# one\r# two\r"),
        ]
        for name, content in cases:
            result, song = self.pack(content)
            self.assertEqual(result.returncode, 2, name)
            self.assertIn(b"no row", result.stderr, name)
            self.assertFalse(os.path.exists(song), name)

    def test_a_bad_field_is_quoted_in_part(self):
        huge = "7" * 1000000
        cases = [
            ("a huge row number", huge + " | " + EMPTY_CELL, b"bad row number '7777"),
            ("a huge key", "00 | %s .. .. . .. | %s | %s | %s" % (huge, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL),
             b"bad key '7777"),
            ("a huge param", "00 | Z .. .. . %s | %s | %s | %s" % (huge, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL),
             b"bad hex in param '7777"),
            ("an escape sequence", "0\x1b[2J | " + EMPTY_CELL, b"bad row number '0\\x1B[2J'"),
        ]
        for name, line, wanted in cases:
            result, _ = self.pack((line + "\n").encode())
            self.assertEqual(result.returncode, 2, name)
            self.assertIn(wanted, result.stderr, name)
            self.assertLess(len(result.stderr), 300, name)
            self.assertNotIn(b"\x1b", result.stderr, name)

    def test_inputs_larger_than_the_limit_are_refused(self):
        limit = 1024 * 1024  # SONG_FILE_SIZE_LIMIT, song/song_limits.h
        for size in (limit + 1, 2 << 30):
            big = os.path.join(self.folder, "big%d" % size)
            with open(big, "wb") as f:
                f.truncate(size)  # sparse: nothing is written
            for args in (["dump", big], ["dump", "--json", big], ["pack", big, "-o", big + ".plk"]):
                result = run_plk(*args)
                self.assertEqual(result.returncode, 1, args)
                self.assertIn(b"%d bytes, more than the 1 MiB" % size, result.stderr, args)
                self.assertEqual(result.stdout, b"")
        result = run_plk("pack", "-", "-o", os.path.join(self.folder, "x.plk"),
                         stdin=(ROW_0 + "#" * limit).encode())
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"more than the 1 MiB", result.stderr)
        # A file of exactly the limit is read.
        at_limit = os.path.join(self.folder, "at_limit.plk")
        with open(at_limit, "wb") as f:
            f.truncate(limit)
        self.assertEqual(run_plk("dump", "--json", at_limit).returncode, 0)


class OutputsWholeOrNotAtAll(T.FolderPerTest):
    """Where writing fails (/dev/full, a full file system), the command
    says why and exits 1, leaves no part of a file, and an existing file
    keeps what it held."""

    def setUp(self):
        super().setUp()
        self.text = os.path.join(self.folder, "song.txt")
        with open(self.text, "w") as f:
            f.write(ROW_0 + ROW_63)
        self.song = os.path.join(self.folder, "song.plk")
        self.assertEqual(run_plk("pack", self.text, "-o", self.song).returncode, 0)


    def run_into(self, args, stdout_path=None):
        if stdout_path is None:
            return run_plk(*args)
        with open(stdout_path, "wb") as out:
            return subprocess.run([PLK] + list(args), stdout=out, stderr=subprocess.PIPE, timeout=60)

    def test_standard_output_and_devices_that_refuse(self):
        cases = [
            (["dump", self.song], "/dev/full"),
            (["dump", "--json", self.song], "/dev/full"),
            (["pack", self.text, "-o", "-"], "/dev/full"),
            (["pack", self.text, "-o", "/dev/full"], None),
            (["--help"], "/dev/full"),
            (["pack", "--help"], "/dev/full"),
        ]
        for args, stdout_path in cases:
            result = self.run_into(args, stdout_path)
            self.assertEqual(result.returncode, 1, args)
            self.assertIn(NO_SPACE, result.stderr, args)

    def test_a_full_file_system(self):
        old = b"the file as it was"
        with full_filesystem(self.folder, keep={"old.plk": old, "old.txt": old}) as full:
            if full is None:
                return
            cases = [
                # arguments, the file standard output goes to, the file written
                (["pack", self.text, "-o", os.path.join(full, "old.plk")], None, "old.plk"),
                (["pack", self.text, "-o", os.path.join(full, "new.plk")], None, "new.plk"),
                (["dump", self.song], os.path.join(full, "old.txt"), None),
                (["dump", "--json", self.song], os.path.join(full, "new.json"), None),
            ]
            for args, stdout_path, written in cases:
                before = sorted(os.listdir(full))
                result = self.run_into(args, stdout_path)
                self.assertEqual(result.returncode, 1, args)
                self.assertIn(NO_SPACE, result.stderr, args)
                # (A redirection makes its file itself.)
                if stdout_path is None:
                    self.assertEqual(sorted(os.listdir(full)), before, "%s left a file" % args)
                if written == "old.plk":
                    with open(os.path.join(full, written), "rb") as f:
                        self.assertEqual(f.read(), old)


if __name__ == "__main__":
    ARGS, argv = T.test_arguments(["PLK_EXECUTABLE", "SOURCE_DIR"])
    PLK, SOURCE_DIR = os.path.abspath(ARGS["PLK_EXECUTABLE"]), os.path.abspath(ARGS["SOURCE_DIR"])
    print("seed %d (set PLK_TEST_SEED to repeat)" % SEED)
    unittest.main(argv=argv, verbosity=2)
