#!/usr/bin/env python3
"""plk render (blocks) writes the same bytes as plk render --exact (one
renderSample call per sample) for the demo song and the dense benchmark
song, with loops, sample counts and mutes."""
import os
import subprocess
import sys
import tempfile

CASES = [
    ("demo", ["--loops", "2"]),
    ("demo", ["--samples", "100001", "--mute", "Bass"]),
    ("dense", ["--loops", "1"]),
    ("dense", ["--samples", "300000", "--mute", "A,Drums"]),
    ("dense", ["--loops", "3", "--mute", "B"]),
]


def main():
    plk, repo = sys.argv[1], sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        songs = {"demo": os.path.join(repo, "examples", "demo.plk"), "dense": os.path.join(work, "dense.plk")}
        subprocess.run([plk, "pack", os.path.join(repo, "bench", "dense_song.txt"), "-o", songs["dense"]], check=True)
        for name, options in CASES:
            outputs = []
            for extra in ([], ["--exact"]):
                out = os.path.join(work, "out%d.wav" % len(outputs))
                subprocess.run([plk, "render", songs[name], out] + options + extra, check=True)
                with open(out, "rb") as wav:
                    outputs.append(wav.read())
            same = outputs[0] == outputs[1]
            print("%s %s: %d bytes, %s" % (name, " ".join(options), len(outputs[0]), "same" if same else "DIFFERENT"))
            failures += not same
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
