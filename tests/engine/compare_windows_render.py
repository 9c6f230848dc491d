#!/usr/bin/env python3
"""plk.exe render under Wine against the native plk render on random songs.

The Windows math library rounds an occasional pow or sin result differently
in the last bit; where that moves a sample, it moves it by one unit. Such
samples are counted and allowed; any larger difference fails.

usage: compare_windows_render.py NATIVE_PLK WINE_RUN PLK_EXE
"""

import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_plk_render as render  # noqa: E402

CASES = [
    # name, speed, speed changes, breaks, drum keys, plk options
    ("speed_1", 1, [], 0, None, ["--loops", "3"]),
    ("speed_changes_and_breaks", 4, [(9, 1, 2), (30, 3, 7)], 2, None, ["--loops", "2", "--mute", "B"]),
    ("speed_15_drums", 15, [], 0, render.TABLE_KEYS, ["--samples", "400000"]),
    ("speed_0", 2, [(25, 2, 0)], 0, None, ["--samples", "200000"]),
]


def main():
    native, wine_run, plk_exe = sys.argv[1:4]
    seed = int(os.environ.get("PLK_TEST_SEED", random.randrange(1 << 30)))
    rng = random.Random(seed)
    print("seed", seed)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, speed, changes, breaks, drums, options in CASES:
            song = render.random_song(rng, speed, changes, breaks, drums)
            path = os.path.join(tmp, name + ".plk")
            with open(path, "wb") as f:
                f.write(render.enc.song_text(song))
            ours = render.run_plk(path, "-", options, [native])
            theirs = render.run_plk(path, "-", options, [wine_run, plk_exe])
            if ours.returncode != 0 or theirs.returncode != 0:
                print("FAIL %s: exit %d native, %d Windows: %s" % (
                    name, ours.returncode, theirs.returncode, (ours.stderr + theirs.stderr).decode()))
                failures += 1
                continue
            a = render.read_wav(ours.stdout)
            b = render.read_wav(theirs.stdout)
            if len(a) != len(b):
                print("FAIL %s: %d samples native, %d Windows" % (name, len(a), len(b)))
                failures += 1
                continue
            by_one = sum(1 for x, y in zip(a, b) if abs(x - y) == 1)
            larger = sum(1 for x, y in zip(a, b) if abs(x - y) > 1)
            print("%s %s: %d samples, %d differ by one unit, %d by more" % (
                "FAIL" if larger else "ok  ", name, len(a), by_one, larger))
            failures += larger != 0
    if failures:
        print("%d case(s) failed (seed %d)" % (failures, seed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
