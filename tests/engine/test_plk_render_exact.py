#!/usr/bin/env python3
"""plk render (blocks) writes the same bytes as plk render --exact (one
renderSample call per sample) for the demo song and the dense benchmark
songs, with loops, sample counts and mutes; and so does the block renderer
with its portable loops, forced by PLK_PORTABLE_RENDER=1 (on a processor
with AVX2 and FMA the default is the vector loops: the path of a processor
without them is checked here that way).

usage: test_plk_render_exact.py PLK PROJECT_DIR [unittest arguments]
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

ARGS = {}

# The benchmark songs, packed from bench/'s text.
DENSE_SONGS = (("dense", "dense_song.txt"), ("dense_2", "dense_song_2.txt"), ("dense_3", "dense_song_3.txt"))

CASES = [
    ("demo", ["--loops", "2"]),
    ("demo", ["--samples", "100001", "--mute", "Bass"]),
    ("dense", ["--loops", "1"]),
    ("dense", ["--samples", "300000", "--mute", "A,Drums"]),
    ("dense", ["--loops", "3", "--mute", "B"]),
    ("dense_2", ["--loops", "2"]),
    ("dense_3", ["--loops", "2"]),
    ("dense_3", ["--samples", "250001", "--mute", "Drums"]),
]

# How each output is made: extra options, and the environment's setting.
# The last is the one the others must match.
FORMS = [
    ("blocks", [], None),
    ("blocks, portable sine", [], "1"),
    ("exact", ["--exact"], None),
]


class BlocksMatchExact(T.FolderPerTest):
    def songs(self):
        songs = {"demo": os.path.join(ARGS["PROJECT_DIR"], "examples", "demo.plk")}
        for name, text in DENSE_SONGS:
            with open(os.path.join(ARGS["PROJECT_DIR"], "bench", text)) as f:
                songs[name] = T.pack(ARGS["PLK"], f.read(), self.folder, name)
        return songs

    def render(self, song, options, extra, portable):
        """The bytes of the WAV file plk render writes, with
        PLK_PORTABLE_RENDER set to `portable` or not set at all."""
        environment = dict(os.environ)
        environment.pop("PLK_PORTABLE_RENDER", None)
        if portable is not None:
            environment["PLK_PORTABLE_RENDER"] = portable
        out = self.path("out.wav")
        result = T.run_plk(ARGS["PLK"], "render", song, out, *options, *extra, env=environment)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        with open(out, "rb") as wav:
            return wav.read()

    def test_every_form_writes_the_bytes_of_the_exact_path(self):
        songs = self.songs()
        for name, options in CASES:
            with self.subTest(name, options=" ".join(options)):
                outputs = [self.render(songs[name], options, extra, portable) for _, extra, portable in FORMS]
                different = [form for (form, _, _), output in zip(FORMS, outputs) if output != outputs[-1]]
                print("%s %s: %d bytes, %s" % (name, " ".join(options), len(outputs[-1]),
                                               "DIFFERENT from exact: " + ", ".join(different) if different
                                               else "same"), flush=True)
                self.assertEqual(different, [], "forms that differ from --exact")


if __name__ == "__main__":
    ARGS, argv = T.test_arguments(["PLK", "PROJECT_DIR"])
    unittest.main(argv=argv, verbosity=2)
