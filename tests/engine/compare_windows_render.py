#!/usr/bin/env python3
"""plk.exe render under Wine against the native plk render on random songs.

The Windows math library rounds an occasional pow or sin result differently
in the last bit; where that moves a sample, it moves it by one unit. Such
samples are counted and allowed; any larger difference fails.

usage: compare_windows_render.py NATIVE_PLK WINE_RUN PLK_EXE [unittest arguments]
(PLK_TEST_SEED=N repeats the songs of an earlier run.)
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

CASES = [
    # name, speed, speed changes, breaks, drum keys, plk options
    ("speed_1", 1, [], 0, None, ["--loops", "3"]),
    ("speed_changes_and_breaks", 4, [(9, 1, 2), (30, 3, 7)], 2, None, ["--loops", "2", "--mute", "B"]),
    ("speed_15_drums", 15, [], 0, T.TABLE_KEYS, ["--samples", "400000"]),
    ("speed_0", 2, [(25, 2, 0)], 0, None, ["--samples", "200000"]),
]

ARGS = {}


class WindowsRenderMatchesNative(T.FolderPerTest):
    def test_random_songs_differ_by_one_unit_at_most(self):
        seed, rng = T.seeded_random()
        windows_plk = [ARGS["WINE_RUN"], ARGS["PLK_EXE"]]
        for name, speed, changes, breaks, drums, options in CASES:
            song = T.random_song(rng, speed, changes, breaks, drums)
            with self.subTest(name, seed=seed):
                path = T.write_song(self.folder, name, song)
                ours = T.run_plk(ARGS["NATIVE_PLK"], "render", path, "-", *options)
                theirs = T.run_plk(windows_plk, "render", path, "-", *options)
                self.assertEqual((ours.returncode, theirs.returncode), (0, 0),
                                 "exit status native, Windows: " + (ours.stderr + theirs.stderr).decode())
                a = T.wav_samples(ours.stdout)
                b = T.wav_samples(theirs.stdout)
                self.assertEqual(len(a), len(b), "samples native, Windows")
                by_one = sum(1 for x, y in zip(a, b) if abs(x - y) == 1)
                larger = sum(1 for x, y in zip(a, b) if abs(x - y) > 1)
                print("%s: %d samples, %d differ by one unit, %d by more" % (name, len(a), by_one, larger))
                self.assertEqual(larger, 0, "samples that differ by more than one unit")


if __name__ == "__main__":
    ARGS, argv = T.test_arguments(["NATIVE_PLK", "WINE_RUN", "PLK_EXE"])
    unittest.main(argv=argv, verbosity=2)
