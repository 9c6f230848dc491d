"""What the Python tests share: reading plk's WAV files, running plk (here
or under Wine), packing songs from plk dump's text, running gst-launch-1.0,
the random songs, and folders that are removed when a test ends.

Every test imports it the same way, from beside this file:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    import plk_testing as T

A failed step (a song that does not pack, a WAV file of another format)
raises AssertionError, so that unittest reports it as a failed check.
"""

import array
import contextlib
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

import independent_encoder as enc

SAMPLE_RATE = 44100
SAMPLES_PER_TICK = 882
ROWS = 64


def require(condition, message):
    """A check that holds under python -O too."""
    if not condition:
        raise AssertionError(message)


# --- WAV files ------------------------------------------------------------------

def _wave_file(source):
    return wave.open(io.BytesIO(source) if isinstance(source, (bytes, bytearray)) else source, "rb")


def wav_bytes(source):
    """The sample bytes of a WAV file (its bytes or its path), which must
    be what every host writes: 44100 Hz, mono, 16-bit."""
    with _wave_file(source) as w:
        shape = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        require(shape == (1, 2, SAMPLE_RATE), "not 44100 Hz mono 16-bit: %d channels, %d bytes, %d Hz" % shape)
        return w.readframes(w.getnframes())


def samples_of(raw):
    """Signed 16-bit little-endian sample bytes as a list of numbers."""
    samples = array.array("h")
    samples.frombytes(bytes(raw[: len(raw) // 2 * 2]))
    if sys.byteorder == "big":
        samples.byteswap()
    return samples.tolist()


def wav_samples(source):
    """The samples of a WAV file (its bytes or its path) as a list."""
    return samples_of(wav_bytes(source))


def wav_size_fields(data):
    """(RIFF size field, data size field) of a WAV file's bytes: plk writes
    one format chunk, so the data chunk's header ends at byte 44."""
    require(data[:4] == b"RIFF" and data[8:16] == b"WAVEfmt " and data[36:40] == b"data", "not plk's WAV layout")
    return struct.unpack_from("<I", data, 4)[0], struct.unpack_from("<I", data, 40)[0]


def assert_whole_wav(data):
    """The size fields say exactly how long the file is."""
    riff, size = wav_size_fields(data)
    require(riff == size + 36, "RIFF size %d for %d data bytes" % (riff, size))
    require(len(data) == 44 + size, "data size %d, file %d" % (size, len(data)))


# --- running plk ------------------------------------------------------------------

def windows_path(path):
    """A path of this machine as a program under Wine names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_command(wine_run, program, *args):
    """A Windows program run through cmake/wine-run.sh; absolute paths among
    its arguments become Wine's names for them."""
    return [wine_run, program] + [windows_path(a) if os.path.isabs(str(a)) else str(a) for a in args]


def wine_environment(**extra):
    """The environment for Wine, without its debug chatter on stderr."""
    return dict(os.environ, WINEDEBUG="-all", **extra)


def plk_command(plk):
    """plk as a command list: a path, or a command list already (plk.exe
    under Wine is [wine-run.sh, plk.exe])."""
    return [plk] if isinstance(plk, str) else list(plk)


def run_plk(plk, *args, timeout=120, **kwargs):
    """plk with these arguments (numbers become text, file names in bytes
    stay bytes); its output captured."""
    return subprocess.run(plk_command(plk) + [a if isinstance(a, (str, bytes)) else str(a) for a in args],
                          capture_output=True, timeout=timeout, **kwargs)


def pack(plk, text, folder, name):
    """folder/name.plk packed by `plk pack` from plk dump's text."""
    source = os.path.join(folder, name + ".txt")
    with open(source, "w") as f:
        f.write(text)
    song = os.path.join(folder, name + ".plk")
    result = run_plk(plk, "pack", source, "-o", song)
    require(result.returncode == 0, "plk pack %s: %s" % (name, result.stderr.decode(errors="replace")))
    return song


def gst_launch(pipeline, env, timeout=300, after_error=15):
    """gst-launch-1.0 on the pipeline (its words): (exit status, output,
    stdout and stderr together). gst-launch-1.0 can miss an error posted
    before its main loop runs (it quits the loop before the loop starts,
    then runs it for ever; GStreamer's own elements meet it as well): a run
    still going `after_error` seconds after it printed an error is stopped,
    and so is one that passes `timeout`; either gives status None."""
    process = subprocess.Popen(["gst-launch-1.0"] + list(pipeline), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
    deadline = time.monotonic() + timeout
    error_seen = None
    while True:
        try:
            output, _ = process.communicate(timeout=0.5)
            return process.returncode, output.decode(errors="replace")
        except subprocess.TimeoutExpired as running:
            now = time.monotonic()
            if error_seen is None and b"ERROR: from element" in (running.output or b""):
                error_seen = now
            if now > deadline or (error_seen is not None and now - error_seen > after_error):
                process.kill()
                output, _ = process.communicate()
                return None, output.decode(errors="replace")


# --- the plk play tests' songs -----------------------------------------------------
# Shared by plk play's tests here and under Wine.

# Speed 2 and a "D" on row 15: a pass of 16 rows of 2 ticks, 0.64 s, short
# enough for real-time tests to see several.
PLAY_SHORT_TEXT = """\
00 | Z   01 A0 .   .. | Q   02 60 .   .. | Z   .. C0 .   .. | Z   .. .. F   02
04 | T   01 A0 .   .. | .   .. .. .   .. | .   .. .. .   .. | B   .. .. .   ..
08 | I   01 A0 .   .. | E   02 60 .   .. | Q   .. C0 .   .. | Z   .. .. .   ..
12 | T   01 A0 4   42 | .   .. .. .   .. | .   .. .. .   .. | B   .. .. .   ..
15 | .   .. .. .   .. | .   .. .. .   .. | .   .. .. .   .. | .   .. .. D   ..
"""
# Speed 1, then speed 0 on row 6: the clock stops after some passes.
PLAY_STOPS_TEXT = """\
00 | Z   01 A0 .   .. | Q   02 60 .   .. | Z   .. C0 .   .. | Z   .. .. F   01
06 | .   .. .. .   .. | .   .. .. .   .. | .   .. .. .   .. | B   .. .. F   00
"""


def common_length(a, a_at, b, b_at):
    """How many bytes a[a_at:] and b[b_at:] have in common at their start."""
    limit = min(len(a) - a_at, len(b) - b_at)
    if limit <= 0:
        return 0
    low, high = 0, limit
    while low < high:
        middle = (low + high + 1) // 2
        if a[a_at:a_at + middle] == b[b_at:b_at + middle]:
            low = middle
        else:
            high = middle - 1
    return low


# --- random songs -------------------------------------------------------------------

KEY_ROWS = (("zsxdcvgbhnjm", -12), ("ZSXDCVGBHNJM", 0), ("Q2W3ER5T6Y7UI9O0P", 12))
TABLE_KEYS = "".join(keys for keys, _ in KEY_ROWS)
CHANNEL_EFFECTS = "01234AC"


def test_seed():
    """The seed of a run's random songs: PLK_TEST_SEED=N repeats the songs
    of an earlier run, and without it every run has songs of its own."""
    return int(os.environ.get("PLK_TEST_SEED", random.SystemRandom().randrange(1 << 32)))


def seeded_random():
    """(seed, generator) on the run's seed, which is printed."""
    seed = test_seed()
    print("seed", seed, flush=True)
    return seed, random.Random(seed)


def random_step(rng):
    st = enc.step()
    if rng.random() < 0.45:
        st["key"] = ord(rng.choice(TABLE_KEYS)) if rng.random() < 0.8 else rng.randrange(1, 256)
    if rng.random() < 0.4:
        st["instrument"] = rng.randrange(0, 8) if rng.random() < 0.9 else rng.randrange(0, 256)
    if rng.random() < 0.4:
        st["volume"] = rng.randrange(0, 255)
    if rng.random() < 0.6:
        st["effect"] = ord(rng.choice(CHANNEL_EFFECTS)) if rng.random() < 0.9 else rng.choice((0x42, 0x45, 0x7A, 0xE9))
        st["param"] = 0 if rng.random() < 0.2 else rng.randrange(0, 256)
        if st["effect"] == ord("A") and rng.random() < 0.6:
            st["param"] |= 0xC0  # loud slides, far above full scale
    return st


def random_song(rng, speed, speed_changes=(), breaks=0, drum_keys=None):
    """Four channels of random steps (the independent encoder's records):
    speed `speed` on row 0, speed changes (row, channel, speed), `breaks`
    pattern breaks from row 8 on, and drum keys cycled down the drum
    channel if given. Small enough for the player's 1280 stream bytes."""
    song = [[random_step(rng) for _ in range(ROWS)] for _ in range(4)]
    if drum_keys:
        for r in range(ROWS):
            song[3][r] = enc.step(key=ord(drum_keys[r % len(drum_keys)]), effect=song[3][r]["effect"],
                                  param=song[3][r]["param"])
    song[0][0]["effect"], song[0][0]["param"] = ord("F"), speed
    for c in range(1, 4):
        if song[c][0]["effect"] == ord("F"):
            song[c][0]["effect"] = -1
    for row, channel, new_speed in speed_changes:
        song[channel][row]["effect"], song[channel][row]["param"] = ord("F"), 0x50 | new_speed
        if new_speed == 0:
            # Where the clock stops, that row's effects run for ever: a slide
            # climbs past the sample rate, where one math library's pow
            # differs from another's by more than a unit. The row that stops
            # the clock runs no other effect, so the notes hold steady.
            for other in range(4):
                if other != channel:
                    song[other][row]["effect"] = -1
    for _ in range(breaks):
        st = song[rng.randrange(4)][rng.randrange(8, ROWS)]
        st["effect"], st["param"] = ord("D"), rng.randrange(256)
    # The player holds at most 1280 stream bytes: thin the song out until
    # it fits.
    while len(enc.stream_from_steps(song)) > 1200:
        c, r = rng.randrange(4), rng.randrange(1, ROWS)
        if song[c][r]["effect"] not in (ord("D"), ord("F")):
            song[c][r]["instrument"] = 0
            song[c][r]["volume"] = 255
    return song


def write_song(folder, name, song):
    """folder/name.plk holding a song of steps, packed by the independent
    encoder."""
    path = os.path.join(folder, name + ".plk")
    with open(path, "wb") as f:
        f.write(enc.song_text(song))
    return path


# --- folders and running ---------------------------------------------------------------

@contextlib.contextmanager
def temporary_folder(prefix="plk-test-"):
    """A folder of its own, removed with all it holds when the block ends."""
    with tempfile.TemporaryDirectory(prefix=prefix) as folder:
        yield folder


def class_folder(cls, prefix="plk-test-"):
    """A folder for all the tests of a test case class, called from its
    setUpClass: removed after the class's last test, and also when its
    setUpClass fails after this call."""
    folder = tempfile.TemporaryDirectory(prefix=prefix)
    cls.addClassCleanup(folder.cleanup)
    return folder.name


class FolderPerTest(unittest.TestCase):
    """A test case with a fresh folder per test: self.folder, self.path(name)."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="plk-test-")
        self.folder = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)


def test_arguments(names):
    """Splits the command line of a test module: the first len(names)
    arguments are the test's own (returned by name), the rest go to
    unittest (a class or test name to run, -v and so on)."""
    count = len(names)
    if len(sys.argv) <= count:
        sys.exit("usage: %s %s [unittest arguments]" % (os.path.basename(sys.argv[0]), " ".join(names)))
    return dict(zip(names, sys.argv[1:1 + count])), [sys.argv[0]] + sys.argv[1 + count:]
