#!/usr/bin/env python3
"""make_drums writes exactly the committed drum files, and handles its
command line: --help, a missing argument, a directory it cannot write.

usage: make_drums_test.py MAKE_DRUMS RESOURCE_DIR [unittest arguments]
"""
import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

MAKE_DRUMS = None
COMMITTED = None
DRUMS = ("kick.wav", "snare.wav", "tom.wav")


def run(*args):
    return subprocess.run([MAKE_DRUMS, *args], capture_output=True, text=True, timeout=60)


class MakeDrums(T.FolderPerTest):
    def test_output_is_the_committed_files(self):
        out = self.folder
        result = run(out)
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual(sorted(DRUMS), sorted(p.name for p in Path(out).iterdir()))
        for name in DRUMS:
            with self.subTest(name=name):
                made = (Path(out) / name).read_bytes()
                committed = (COMMITTED / name).read_bytes()
                self.assertEqual(len(committed), len(made))
                self.assertTrue(made == committed, f"{name} differs from the committed file")

    def test_help(self):
        result = run("--help")
        self.assertEqual(0, result.returncode)
        self.assertIn("usage: make_drums OUTDIR", result.stdout)

    def test_bad_command_lines(self):
        for args in ((), ("a", "b"), ("--loud",)):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(2, result.returncode)
                self.assertIn("usage:", result.stderr)

    def test_unwritable_directory(self):
        result = run(self.path("missing"))
        self.assertEqual(1, result.returncode)
        self.assertIn("cannot write", result.stderr)


if __name__ == "__main__":
    ARGS, argv = T.test_arguments(["MAKE_DRUMS", "RESOURCE_DIR"])
    MAKE_DRUMS = ARGS["MAKE_DRUMS"]
    COMMITTED = Path(ARGS["RESOURCE_DIR"])
    unittest.main(argv=argv)
