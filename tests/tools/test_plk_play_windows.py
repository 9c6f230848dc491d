"""plk.exe play under Wine: waveOut, through Wine's ALSA driver, into ALSA's
file plugin under an ALSA configuration of the test's own.

Wine turns the program's waveOut blocks into ALSA writes on the "default"
device, which the configuration makes a file; what arrives must be what
plk.exe render writes, so the waveOut path loses, repeats and changes
nothing. One thing is Wine's own: its mixer works in periods of its own
and writes silence for what a period lacks, so when the queue runs dry at
the very end (the last block is short) a few milliseconds of silence come
before the last samples. Silence is allowed there and nowhere else. With no
default device, plk.exe must say so and exit 1 at once.

usage: test_plk_play_windows.py WINE_RUN PLK_EXE SOURCE_DIR [unittest arguments]
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

WINE_RUN = None
PLK_EXE = None


def run_exe(*args, env=None, timeout=60):
    return T.run_plk([WINE_RUN, PLK_EXE], *args, env=env, timeout=timeout)


def without_end_silence(heard, expected):
    """`heard` without the silence Wine's mixer puts into the last 20 ms
    of `expected` (before, within or after its last samples)."""
    end_zone = len(expected) - 2 * (SILENCE_ZONE_SAMPLES)
    kept = bytearray()
    at = 0
    while at < len(heard):
        same = T.common_length(heard, at, expected, len(kept))
        kept += heard[at:at + same]
        at += same
        if at >= len(heard):
            break
        if len(kept) < end_zone or heard[at:at + 2] != b"\0\0":
            break  # a difference Wine's periods do not explain
        at += 2
    return bytes(kept) + heard[at:]


SILENCE_ZONE_SAMPLES = 44100 * 20 // 1000


class WaveOutThroughWine(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="plk-play-wine-")
        cls.directory = cls.tmp.name
        cls.capture = os.path.join(cls.directory, "capture.raw")
        cls.short = T.pack([WINE_RUN, PLK_EXE], T.PLAY_SHORT_TEXT, cls.directory, "short")
        cls.stops = T.pack([WINE_RUN, PLK_EXE], T.PLAY_STOPS_TEXT, cls.directory, "stops")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def config(self, with_default):
        path = os.path.join(self.directory, "asound.conf")
        with open(path, "w") as out:
            out.write('pcm.silent { type null }\n')
            if with_default:
                out.write('pcm.!default { type file slave.pcm "silent" file "%s" format "raw" }\n' % self.capture)
        return dict(os.environ, ALSA_CONFIG_PATH=path)

    def render(self, song, *args):
        out = os.path.join(self.directory, "render.wav")
        result = run_exe("render", song, out, *args)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return T.wav_bytes(out)

    def test_waveout_plays_exactly_the_render(self):
        if os.path.exists(self.capture):
            os.remove(self.capture)
        result = run_exe("play", "--no-ui", "--loops", "3", "--mute", "B", self.short, self.stops,
                         env=self.config(True))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        with open(self.capture, "rb") as capture:
            heard = capture.read()
        expected = self.render(self.short, "--loops", "3", "--mute", "B") + \
            self.render(self.stops, "--loops", "3", "--mute", "B")
        self.assertEqual(without_end_silence(heard, expected), expected, "waveOut changed the samples")

    def test_no_sound_device(self):
        result = run_exe("play", "--no-ui", self.short, env=self.config(False), timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("plk play: there is no sound device", result.stderr.decode())


if __name__ == "__main__":
    ARGS, argv = T.test_arguments(["WINE_RUN", "PLK_EXE", "SOURCE_DIR"])
    WINE_RUN, PLK_EXE = ARGS["WINE_RUN"], ARGS["PLK_EXE"]
    unittest.main(argv=argv, verbosity=2)
