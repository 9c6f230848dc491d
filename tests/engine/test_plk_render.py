#!/usr/bin/env python3
"""plk render against a renderer written here, apart from the player's code.

Random songs that no other test has seen are packed with the independent
encoder, rendered by `plk render`, and compared sample for sample with this
file's own renderer, which reads the drum samples from resources/*.wav.
Python's math.pow, math.fmod and math.sin are the C library's functions, so
the results must be bit for bit the same.

usage: test_plk_render.py PLK PROJECT_DIR [unittest arguments]
(PLK_TEST_SEED=N repeats the songs of an earlier run.)
"""

import math
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import independent_encoder as enc  # noqa: E402
import plk_testing as T  # noqa: E402

SAMPLES_PER_TICK = T.SAMPLES_PER_TICK
KEY_PITCH = {ord(k): float(low + i) for keys, low in T.KEY_ROWS for i, k in enumerate(keys)}
CHANNEL_EFFECTS = T.CHANNEL_EFFECTS
TWO_PI = 2 * 3.141592653589793


# --- drum samples ------------------------------------------------------------

def find_in(data, start, window, byte):
    for i in range(start, min(start + window, len(data))):
        if data[i] == byte:
            return i
    return None


def drum_samples(path):
    """The samples after the data chunk found by searching "d" (first 100
    bytes), then "a" (50), "t" (25), "a" (10), each from the last find."""
    data = open(path, "rb").read()
    at = find_in(data, 0, 100, ord("d"))
    for byte, window in ((ord("a"), 50), (ord("t"), 25), (ord("a"), 10)):
        at = find_in(data, at, window, byte)
    count = struct.unpack_from("<I", data, at + 1)[0]
    body = data[at + 5:at + 5 + count]
    return list(struct.unpack("<%dh" % (len(body) // 2), body[:len(body) // 2 * 2]))


BANK = [[] for _ in range(16)]


def load_bank(project):
    for slot, name in ((0, "kick"), (7, "snare"), (12, "tom")):
        BANK[slot] = drum_samples(os.path.join(project, "resources", name + ".wav"))


# --- the renderer --------------------------------------------------------------

class Voice:
    def __init__(self):
        self.effect = -1
        self.param = 0
        self.volume = 0
        self.waveform = 0
        self.drum_pos = 1 << 40  # silent until the first note
        self.vib_phase = 0.0
        self.slide_target = 0.0
        self.slide_distance = 0.0
        self.pitch = 0.0
        self.pitch_offset = 0.0
        self.osc_phase = 0.0


def wave(w, p):
    if w == 0:
        return 2 * math.fmod(p, 1.0) - 1
    if 1 <= w <= 4:
        return 0.7 if p > (0.5, 0.25, 0.125, 0.0625)[w - 1] else -0.7
    if w == 5:
        return math.sin(TWO_PI * p)
    return 0.0


def next_phase(step_pitch, phase):
    try:
        x = math.pow(1.05946309, step_pitch) * 0.0059325524943310655 + phase
        return math.fmod(x, 1.0)
    except (OverflowError, ValueError):
        return phase  # the step would not be finite: the phase holds


class Player:
    def __init__(self, steps, muted):
        self.steps = steps
        self.muted = muted
        self.voices = [Voice() for _ in range(4)]
        self.row = 0
        self.tick = 0
        self.sample_in_tick = 0
        self.speed = 7
        self.break_flag = 0

    def start_row(self):
        for c, v in enumerate(self.voices):
            st = self.steps[c][self.row]
            if st["key"] & 0xFF:
                v.drum_pos = 0
                p = KEY_PITCH.get(st["key"], 0.0)
                if c == 2:
                    p -= 24
                if st["effect"] == ord("3"):
                    cur = v.pitch_offset + v.pitch
                    v.pitch = cur
                    v.slide_target = p
                    v.slide_distance = abs(p - cur)
                else:
                    v.pitch = p
                v.pitch_offset = 0.0
                v.waveform = st["instrument"]
                v.volume = st["volume"] & 0xFF
            else:
                if st["volume"] < 255:
                    v.volume = st["volume"]
                if st["instrument"] > 0:
                    v.waveform = st["instrument"]
            e = st["effect"]
            if e >= 0 and chr(e) in CHANNEL_EFFECTS:
                v.effect = e
                if st["param"] != 0 or v.param == 0:
                    v.param = st["param"]
            elif e == ord("D"):
                self.break_flag = 1
                v.effect = -1
            elif e == ord("F"):
                self.speed = st["param"] & 0x0F
                v.effect = -1
            else:
                v.effect = -1
            if e != ord("4"):
                if v.vib_phase != 0:
                    v.pitch_offset = 0.0
                v.vib_phase = 0.0

    def tick_effects(self):
        for v in self.voices:
            e = v.effect
            hi, lo = (v.param >> 4) & 15, v.param & 15
            if e == ord("0"):
                r = self.tick % 3
                v.pitch_offset = (0.0, float(hi), float(lo))[r]
            elif e == ord("1"):
                v.pitch_offset += v.param * 0.02
            elif e == ord("2"):
                v.pitch_offset -= v.param * 0.02
            elif e == ord("3"):
                s = v.param * v.slide_distance * 0.00909090909090909
                if v.slide_target - s > v.pitch:
                    v.pitch += s
                elif v.slide_target + s < v.pitch:
                    v.pitch -= s
                else:
                    v.pitch = v.slide_target
            elif e == ord("4"):
                v.pitch_offset = math.sin(TWO_PI * v.vib_phase) * lo * 0.125
                v.vib_phase = math.fmod(hi * 0.016666666666666666 + v.vib_phase, 1.0)
            elif e == ord("A"):
                v.volume += ((v.param >> 2) & 0x3C) - (lo << 2)
                v.volume = min(max(v.volume, 0), 1024)

    def sample(self):
        """One mix value, and whether the pattern ended after it."""
        if self.sample_in_tick == 0:
            self.tick_effects()
            if self.tick == 0:
                self.start_row()
        total = 0.0
        for c in range(3):
            if c in self.muted:
                continue
            v = self.voices[c]
            w = v.waveform
            if v.effect == ord("C") and self.tick % 3 in (1, 2):
                w = v.param & 15
            if c == 2 and w in (0, 5):
                w = 5 - w
            total += wave(w, v.osc_phase) * (v.volume * 0.00392156862745098) * 8191
            v.osc_phase = next_phase(v.pitch_offset + v.pitch, v.osc_phase)
        d = self.voices[3]
        if -1.0 < d.pitch < 16.0:
            drum = BANK[int(d.pitch)]
            if d.drum_pos < len(drum) and 3 not in self.muted:
                total += drum[d.drum_pos] * 0.25
                d.drum_pos += 1
        self.sample_in_tick += 1
        if self.sample_in_tick == SAMPLES_PER_TICK:
            self.tick += 1
            self.sample_in_tick = 0
        if self.tick == self.speed:
            self.row = 64 if self.break_flag == 1 else self.row + 1
            self.tick = 0
        ended = False
        if self.row == 64:
            ended = True
            self.row = 0
            self.break_flag = 0
        return total, ended


def to_pcm16(x):
    if not -2147483649.0 < x < 2147483648.0:
        return 0
    low = int(x) & 0xFFFF
    return low - 0x10000 if low >= 0x8000 else low


def reference(steps, muted, loops=None, samples=None):
    player = Player(steps, muted)
    out = []
    if samples is not None:
        for _ in range(samples):
            out.append(to_pcm16(player.sample()[0]))
        return out
    ends = 0
    while True:
        x, ended = player.sample()
        out.append(to_pcm16(x))
        if ended:
            ends += 1
            if ends == loops:
                return out


# --- the cases ----------------------------------------------------------------

CASES = [
    # name, speed, speed changes, breaks, drum keys, mutes, plk options
    ("speed_1_two_loops", 1, [], 0, None, set(), ["--loops", "2"]),
    ("speed_2_muted_A_and_drums", 2, [], 0, None, {0, 3}, ["--mute", "A,Drums"]),
    ("speed_changes_and_breaks", 3, [(5, 1, 1), (20, 3, 2), (33, 2, 1)], 3, None, set(), ["--loops", "4"]),
    ("speed_15", 15, [], 0, None, set(), ["--samples", "45000"]),
    ("drums_on_every_key", 1, [], 0, T.TABLE_KEYS + "ZBQ", {1}, ["--mute", "B", "--loops", "1"]),
    ("muted_bass", 1, [(40, 0, 2)], 1, None, {2}, ["--mute", "Bass", "--loops", "3"]),
    ("speed_0_samples", 1, [(30, 2, 0)], 0, None, set(), ["--samples", "30000"]),
]


ARGS = {}


def render(song_path, options):
    return T.run_plk(ARGS["PLK"], "render", song_path, "-", *options)


class RenderMatchesReference(T.FolderPerTest):
    @classmethod
    def setUpClass(cls):
        load_bank(ARGS["PROJECT_DIR"])
        seed, rng = T.seeded_random()
        cls.seed = seed
        cls.songs = [T.random_song(rng, speed, changes, breaks, drums)
                     for _, speed, changes, breaks, drums, _, _ in CASES]
        cls.stopped_song = T.random_song(rng, 1, [(30, 2, 0)])

    def test_random_songs_sample_for_sample(self):
        for (name, _, _, _, _, muted, options), song in zip(CASES, self.songs):
            with self.subTest(name, seed=self.seed):
                result = render(T.write_song(self.folder, name, song), options)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                T.assert_whole_wav(result.stdout)
                got = T.wav_samples(result.stdout)
                loops = int(options[options.index("--loops") + 1]) if "--loops" in options else None
                samples = int(options[options.index("--samples") + 1]) if "--samples" in options else None
                if loops is None and samples is None:
                    loops = 1
                want = reference(song, muted, loops, samples)
                if got != want:
                    first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
                    self.fail("%d samples, want %d; first difference at %d" % (len(got), len(want), first))
                print("ok   %s: %d samples, %d not zero" % (name, len(got), sum(1 for x in got if x)))

    def test_a_clock_stopped_by_speed_0_never_ends_the_pattern_again(self):
        path = T.write_song(self.folder, "stopped", self.stopped_song)
        out = self.path("stopped.wav")
        result = T.run_plk(ARGS["PLK"], "render", path, out, "--loops", "50")
        message = result.stderr.decode()
        self.assertEqual(result.returncode, 1, message)
        self.assertIn("speed 0", message)
        self.assertFalse(os.path.exists(out), "a refused render left its output")

    def test_a_song_of_empty_steps_is_exact_zeros_for_one_pass_at_speed_7(self):
        path = T.write_song(self.folder, "empty", enc.empty_song())
        result = render(path, [])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(T.wav_samples(result.stdout), [0] * (64 * 7 * 882))


class CommandLine(T.FolderPerTest):
    def test_exit_status_and_message_of_the_commands_own_errors(self):
        tmp = self.folder
        song = T.write_song(tmp, "empty", enc.empty_song())
        missing = os.path.join(tmp, "missing.plk")
        out = os.path.join(tmp, "out.wav")
        cases = [
            # arguments, exit status, text the message must hold
            (["--help"], 0, "usage: plk render"),
            ([], 2, "usage: plk render"),
            ([song], 2, "usage: plk render"),
            ([song, out, "--loops", "0"], 2, "--loops"),
            ([song, out, "--loops", "x"], 2, "--loops"),
            ([song, out, "--samples", "-3"], 2, "--samples"),
            ([song, out, "--loops", "2", "--samples", "3"], 2, "exclude"),
            ([song, out, "--mute", "A,Piano"], 2, "--mute"),
            ([song, out, "--fast"], 2, "unknown option '--fast'"),
            ([song, out, "extra"], 2, "too many"),
            ([missing, out], 1, missing),
            ([tmp, out], 1, "directory"),
            ([song, os.path.join(tmp, "no", "such", "dir.wav")], 1, "cannot write"),
        ]
        for args, status, text in cases:
            with self.subTest(" ".join(args)):
                result = T.run_plk(ARGS["PLK"], "render", *args, timeout=60)
                shown = (result.stdout if status == 0 else result.stderr).decode()
                self.assertEqual(result.returncode, status, shown[:200])
                self.assertIn(text, shown)


if __name__ == "__main__":
    ARGS, argv = T.test_arguments(["PLK", "PROJECT_DIR"])
    unittest.main(argv=argv, verbosity=2)
