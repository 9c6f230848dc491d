#!/usr/bin/env python3
"""The GStreamer plug-in the way its users meet it: GStreamer's own programs.

Whole pipelines (decodebin, playbin, playbin3, plkdec with its properties)
write exactly the samples of `plk render`; gst-typefind-1.0 finds songs with
and without their extension and leaves text and other files alone;
gst-inspect-1.0 shows the element; bad files end with a message that names
the file and the reason; gst-discoverer-1.0 gives the exact duration and the
title; and after scripts/install-gstreamer.sh into a fresh data folder,
gst-play-1.0 plays a song with no plug-in path set.

Not run in the AddressSanitizer build: a sanitized libgstplk.so can only be
loaded by a program that carries the sanitizer's runtime, which GStreamer's
tools do not. The same element runs under the sanitizers in-process in
plkdec_harness_test.cpp.

usage: test_gst_pipelines.py PLK PLUGIN_DIR SOURCE_DIR
"""

import base64
import gzip
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

PLK = PLUGIN_DIR = SOURCE_DIR = None
TIMEOUT = 120
REFUSAL_WAIT = 15


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def wav_data(path):
    """The bytes of a WAV file's data chunk."""
    data = read_bytes(path)
    at = 12
    while at + 8 <= len(data):
        size = int.from_bytes(data[at + 4:at + 8], "little")
        if data[at:at + 4] == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError("%s has no data chunk" % path)


class GstTestCase(unittest.TestCase):
    """A temporary folder, and GStreamer's programs run with this build's
    plug-in and a registry of their own."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="plk_gst_")
        self.env = dict(os.environ)
        self.env["GST_PLUGIN_PATH"] = PLUGIN_DIR
        self.env["GST_REGISTRY"] = self.path("registry.bin")
        self.env.pop("GST_PLUGIN_PATH_1_0", None)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_tool(self, *args, env=None, check=True):
        result = subprocess.run(list(args), capture_output=True, text=True, timeout=TIMEOUT,
                                env=env or self.env, stdin=subprocess.DEVNULL)
        if check and result.returncode != 0:
            self.fail("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
        return result

    def launch_refused(self, *pipeline):
        """Runs a pipeline that must fail; its output. gst-launch-1.0 can miss
        an error posted before its main loop runs (it quits the loop before
        the loop starts, then runs it for ever): a run still going some
        seconds after it printed the error is stopped, and its output taken."""
        process = subprocess.Popen(["gst-launch-1.0"] + list(pipeline), stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True, env=self.env, stdin=subprocess.DEVNULL)
        try:
            output, _ = process.communicate(timeout=REFUSAL_WAIT)
            self.assertNotEqual(process.returncode, 0, output)
        except subprocess.TimeoutExpired:
            process.kill()
            output, _ = process.communicate()
            self.assertIn("ERROR: from element", output, "gst-launch-1.0 hangs without an error")
        return output

    def pack(self, text_path, name):
        out = self.path(name)
        self.run_tool(PLK, "pack", text_path, "-o", out)
        return out

    def song(self, name):
        if name == "demo":
            return self.pack(os.path.join(SOURCE_DIR, "examples", "demo.txt"), "demo.plk")
        return self.pack(os.path.join(SOURCE_DIR, "tests", "gstreamer", "songs", name + ".txt"), name + ".plk")

    def render(self, song, *args):
        out = self.path("render-%d.wav" % random.randrange(1 << 30))
        self.run_tool(PLK, "render", song, out, *args)
        return wav_data(out)

    def launch(self, *pipeline):
        self.run_tool("gst-launch-1.0", "-q", *pipeline)

    def assertSameSamples(self, got, expected):
        if got == expected:
            return
        first = next((i for i in range(min(len(got), len(expected))) if got[i] != expected[i]),
                     min(len(got), len(expected)))
        self.fail("%d bytes against %d, first difference at byte %d" % (len(got), len(expected), first))


class Pipelines(GstTestCase):
    def test_decodebin_writes_the_render(self):
        for name in ("demo", "break", "clock_stop"):
            with self.subTest(song=name):
                song = self.song(name)
                out = self.path(name + ".wav")
                self.launch("filesrc", "location=" + song, "!", "decodebin", "!", "wavenc", "!",
                            "filesink", "location=" + out)
                self.assertSameSamples(wav_data(out), self.render(song))

    def test_playbin_and_playbin3_write_the_render(self):
        song = self.song("demo")
        expected = self.render(song)
        for player in ("playbin3", "playbin"):
            with self.subTest(player=player):
                out = self.path(player + ".wav")
                self.launch(player, "uri=file://" + song,
                            "audio-sink=wavenc ! filesink location=" + out)
                self.assertSameSamples(wav_data(out), expected)

    def test_song_without_extension_plays_through_decodebin(self):
        song = self.song("break")
        bare = self.path("no_extension")
        shutil.copy(song, bare)
        out = self.path("bare.wav")
        self.launch("filesrc", "location=" + bare, "!", "decodebin", "!", "wavenc", "!",
                    "filesink", "location=" + out)
        self.assertSameSamples(wav_data(out), self.render(song))

    def test_plkdec_properties_in_a_pipeline(self):
        song = self.song("demo")
        cases = [
            (["loops=3"], ["--loops", "3"]),
            (["loops=2", "mute=bass+drums"], ["--loops", "2", "--mute", "Bass,Drums"]),
            (["mute=a"], ["--mute", "A"]),
        ]
        for properties, render_args in cases:
            with self.subTest(properties=properties):
                out = self.path("props.wav")
                self.launch("filesrc", "location=" + song, "!", "plkdec", *properties, "!", "wavenc", "!",
                            "filesink", "location=" + out)
                self.assertSameSamples(wav_data(out), self.render(song, *render_args))


class TypeFinding(GstTestCase):
    def typefind(self, path):
        result = self.run_tool("gst-typefind-1.0", path, check=False)
        line = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else ""
        return line.rsplit(" - ", 1)[-1]

    def write(self, name, content):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def test_songs_are_found_with_and_without_extension(self):
        song = read_bytes(self.song("demo"))
        cases = {
            "song.plk": song,
            "song_without_extension": song,
            "song.dat": song,
            "letter_with_song": b"Hi! Here is the tune I made, have fun:\n\n" + song + b"\n",
        }
        for name, content in cases.items():
            with self.subTest(file=name):
                self.assertEqual(self.typefind(self.write(name, content)), "audio/x-plk")

    def test_text_and_other_files_are_not_taken(self):
        rng = random.Random(5)
        alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
        stream = read_bytes(os.path.join(SOURCE_DIR, "examples", "demo.txt"))
        self.launch("audiotestsrc", "num-buffers=10", "!", "wavenc", "!", "filesink",
                    "location=" + self.path("tone.wav"))
        cases = {
            "notes.txt": read_bytes(os.path.join(SOURCE_DIR, "examples", "demo.txt")),
            "readme": read_bytes(os.path.join(SOURCE_DIR, "README.md")),
            "text_named.plk": b"This file is named like a song but holds only text.\n" * 20,
            "code.cpp": b"void walk(TreeNode someNode) {\n    while (someNode) someNode = someNode.next;\n}\n" * 30,
            "base64_after_marker": ("eNo" + "".join(rng.choice(alphabet) for _ in range(3000))).encode(),
            "base64_default_level": base64.urlsafe_b64encode(zlib.compress(stream, 6)),
            "base64_level9_of_text.b64": b"A key: " + base64.b64encode(zlib.compress(b"\xff" * 3000, 9)),
            "archive.gz": gzip.compress(stream),
        }
        for name, content in cases.items():
            with self.subTest(file=name):
                self.assertNotEqual(self.typefind(self.write(name, content)), "audio/x-plk")
        self.assertEqual(self.typefind(self.path("tone.wav")), "audio/x-wav")


class Inspect(GstTestCase):
    def test_inspect_shows_the_element(self):
        out = self.run_tool("gst-inspect-1.0", "plkdec").stdout
        for text in ("Plonkbox 2 song decoder", "primary", "audio/x-plk", "S16LE", "44100", "loops", "mute",
                     "bass", "drums"):
            self.assertIn(text, out)
        plugin = self.run_tool("gst-inspect-1.0", "plk").stdout
        self.assertIn("plkdec", plugin)
        self.assertIn("audio/x-plk", plugin)


class BadInput(GstTestCase):
    def test_bad_files_end_with_a_message_naming_file_and_reason(self):
        song = read_bytes(self.song("break"))
        cases = [
            ("empty.plk", b"", "the file is empty"),
            ("letter.plk", b"Dear friend, the song is attached.\n", "no song data found"),
            ("cut.plk", song[:len(song) // 2], "cut short or corrupt"),
            ("huge.plk", b"x" * (1024 * 1024 + 1), "larger than 1 MiB"),
        ]
        for name, content, reason in cases:
            with self.subTest(file=name):
                path = self.path(name)
                with open(path, "wb") as f:
                    f.write(content)
                output = self.launch_refused("filesrc", "location=" + path, "!", "plkdec", "!", "fakesink")
                self.assertIn("Cannot play %s: " % path, output)
                self.assertIn(reason, output)

    def test_cut_song_through_decodebin_names_the_reason(self):
        song = read_bytes(self.song("demo"))
        path = self.path("cut_demo.plk")
        with open(path, "wb") as f:
            f.write(song[:len(song) * 2 // 3])
        output = self.launch_refused("filesrc", "location=" + path, "!", "decodebin", "!", "fakesink")
        self.assertIn("Cannot play %s: the song data is cut short or corrupt" % path, output)


def discovered(test, song, env):
    out = test.run_tool("gst-discoverer-1.0", "-v", song, env=env).stdout
    duration = re.search(r"Duration: (\d+):(\d\d):(\d\d)\.(\d{9})", out)
    test.assertIsNotNone(duration, out)
    h, m, s, ns = (int(x) for x in duration.groups())
    return ((h * 60 + m) * 60 + s) * 10**9 + ns, out


def exact_duration(test, song, loops=1):
    info = json.loads(test.run_tool(PLK, "info", song, "--json").stdout)
    return info["pass_samples"] * loops * 10**9 // 44100


class Discoverer(GstTestCase):
    def test_discoverer_gives_exact_duration_and_title(self):
        for name in ("demo", "break"):
            with self.subTest(song=name):
                song = self.song(name)
                duration, out = discovered(self, song, self.env)
                self.assertEqual(duration, exact_duration(self, song))
                self.assertIn("title: plonkbox 2 song - %s.plk" % name, out)
                self.assertIn("audio codec: Plonkbox 2 song", out)


class Install(GstTestCase):
    def test_installed_for_the_user_gst_play_plays_it(self):
        data_home = self.path("data")
        env = dict(self.env)
        env.pop("GST_PLUGIN_PATH")
        env["XDG_DATA_HOME"] = data_home
        env["GST_REGISTRY"] = self.path("installed-registry.bin")
        install = [os.path.join(SOURCE_DIR, "scripts", "install-gstreamer.sh"), "--plugin",
                   os.path.join(PLUGIN_DIR, "libgstplk.so")]
        first = self.run_tool(*install, env=env).stdout
        self.assertIn("installed", first)
        second = self.run_tool(*install, env=env).stdout
        self.assertNotIn("installed ", second)
        self.assertTrue(os.path.isfile(os.path.join(data_home, "gstreamer-1.0", "plugins", "libgstplk.so")))
        self.assertTrue(os.path.isfile(os.path.join(data_home, "mime", "packages", "plk.xml")))
        self.assertTrue(os.path.isfile(os.path.join(data_home, "mime", "audio", "x-plk.xml")))

        song = self.song("demo")
        out = self.path("played.wav")
        self.run_tool("gst-play-1.0", "--no-interactive", "-q", "--audiosink",
                      "wavenc ! filesink location=" + out, song, env=env)
        expected = self.render(song)
        self.assertSameSamples(wav_data(out), expected)
        # Started 3 s in: a seek as the player makes it, once prerolled. Raw
        # samples into a file (wavenc writes its header again after a
        # flushing seek). A file is no audio device, which drops what came
        # before a flushing seek: should the prerolled buffer be in it, the
        # render from 3 s on must still end the file, after that one buffer.
        raw = self.path("played.raw")
        self.run_tool("gst-play-1.0", "--no-interactive", "-q", "--start-position", "3", "--audiosink",
                      "filesink location=" + raw, song, env=env)
        from_3s = expected[3 * 44100 * 2:]
        played = read_bytes(raw)
        self.assertLessEqual(len(played), len(from_3s) + 4096 * 2)
        self.assertSameSamples(played[len(played) - len(from_3s):], from_3s)

        duration, _ = discovered(self, song, env)
        self.assertEqual(duration, exact_duration(self, song))

        # The desktop's MIME database knows the type, by name and by content.
        if shutil.which("gio"):
            bare = self.path("song_without_extension")
            shutil.copy(song, bare)
            for path in (song, bare):
                result = self.run_tool("gio", "info", "-a", "standard::content-type", path, env=env)
                self.assertIn("audio/x-plk", result.stdout)


def main():
    global PLK, PLUGIN_DIR, SOURCE_DIR
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    PLK, PLUGIN_DIR, SOURCE_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]], verbosity=2)


if __name__ == "__main__":
    main()
