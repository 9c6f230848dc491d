"""The conformance songs: random songs from the generator (every effect,
speeds 0, 1 and 15, mutes, several passes), the examples, the bad and odd
files the hardening tests load, and songs whose voices climb above the
sample rate. Each is a file plus the render asked of it.
"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import independent_encoder as enc  # noqa: E402
import plk_testing as T  # noqa: E402

# Song classes, reported apart.
RANDOM, EXAMPLE, ODD, ABOVE_RATE = "random", "example", "odd file", "above the sample rate"


class Song:
    """A song file and what to render of it: loops (passes) or samples, and
    the muted channels (names A, B, Bass, Drums)."""

    def __init__(self, name, kind, data, loops=None, samples=None, mutes=()):
        self.name, self.kind, self.data = name, kind, data
        self.loops, self.samples, self.mutes = loops, samples, tuple(mutes)
        self.path = None

    def render_options(self):
        options = []
        if self.samples is not None:
            options += ["--samples", str(self.samples)]
        else:
            options += ["--loops", str(self.loops or 1)]
        if self.mutes:
            options += ["--mute", ",".join(self.mutes)]
        return options

    def describe(self):
        what = "%d samples" % self.samples if self.samples is not None else "%d pass%s" % (
            self.loops or 1, "" if (self.loops or 1) == 1 else "es")
        return what + (", muted " + ",".join(self.mutes) if self.mutes else "")


# name, speed, speed changes (row, channel, speed), breaks, drum keys, mutes, loops or samples
RANDOM_SHAPES = [
    ("speed_1_three_passes", 1, [], 0, None, (), 3, None),
    ("speed_15", 15, [], 0, None, (), 1, None),
    ("speed_0_stops_the_clock", 2, [(25, 2, 0)], 0, None, (), None, 200000),
    ("changes_and_breaks_muted_B", 4, [(9, 1, 2), (30, 3, 7)], 2, None, ("B",), 2, None),
    ("drums_on_every_key_muted_A_Bass", 3, [], 1, T.TABLE_KEYS + "ZBQ", ("A", "Bass"), 2, None),
    ("speed_1_muted_drums", 1, [(40, 0, 3)], 1, None, ("Drums",), 4, None),
]


def random_songs(rng, count):
    """`count` random songs, cycling through the shapes."""
    out = []
    for i in range(count):
        name, speed, changes, breaks, drums, mutes, loops, samples = RANDOM_SHAPES[i % len(RANDOM_SHAPES)]
        song = T.random_song(rng, speed, changes, breaks, drums)
        suffix = "" if i < len(RANDOM_SHAPES) else "_%d" % (i // len(RANDOM_SHAPES))
        out.append(Song(name + suffix, RANDOM, enc.song_text(song), loops, samples, mutes))
    return out


def example_songs(examples):
    out = []
    for name in sorted(os.listdir(examples)):
        if name.endswith(".plk"):
            with open(os.path.join(examples, name), "rb") as f:
                data = f.read()
            out.append(Song(name[:-4], EXAMPLE, data, 2))
            out.append(Song(name[:-4] + "_muted_B_Drums", EXAMPLE, data, 1, mutes=("B", "Drums")))
    return out


def odd_songs(rng):
    busy = T.random_song(rng, 3, [], 1)
    packed = enc.song_text(busy)
    loud = enc.empty_song()
    for row in range(0, 64, 4):
        for c in range(3):
            loud[c][row] = enc.step(key=ord("Q"), instrument=c, volume=255, effect=ord("A"), param=0xF0)
    far_drums = enc.empty_song()
    far_drums[3][0] = enc.step(key=ord("P"))  # pitch 28: past the bank
    far_drums[3][8] = enc.step(key=ord("Q"))
    return [
        Song("empty_file", ODD, b"", 1),
        Song("plain_text", ODD, b"shopping: eggs, milk, bread\n", 1),
        Song("text_before_and_line_break_after", ODD, b"my song:\r\n" + packed + b"\r\n", 1),
        Song("cut_in_half", ODD, packed[: len(packed) // 2], 1),
        Song("padded_with_equals", ODD, enc.song_text(busy, pad="="), 1),
        Song("zlib_default_level_not_recognised", ODD,
             enc.encode_stream(enc.stream_from_steps(busy), level=6), 1),
        Song("stream_full_of_0xFF", ODD, enc.encode_stream(bytes([0xFF]) * 1280), 1),
        Song("volume_slides_past_16_bits", ODD, enc.song_text(loud), 1),
        Song("drums_pitch_past_the_bank", ODD, enc.song_text(far_drums), 1),
    ]


def above_rate_songs():
    """Portamento up, parameter FF, on every row: the pitch climbs by 5.1
    semitones a tick until the phase step passes 1 cycle per sample."""
    out = []
    for name, channel, speed in (("portamento_A_speed_1", 0, 1), ("portamento_Bass_speed_3", 2, 3)):
        song = enc.empty_song()
        song[3][0] = enc.step(effect=ord("F"), param=speed)
        # Square on A; on Bass 5 is its sawtooth.
        song[channel][0] = enc.step(key=ord("Z"), instrument=1 if channel == 0 else 5, effect=ord("1"), param=0xFF)
        for row in range(1, 64):
            song[channel][row] = enc.step(effect=ord("1"), param=0xFF)
        out.append(Song(name, ABOVE_RATE, enc.song_text(song), 1))
    return out


def all_songs(examples, seed, count):
    rng = random.Random(seed)
    return random_songs(rng, count) + example_songs(examples) + odd_songs(rng) + above_rate_songs()
