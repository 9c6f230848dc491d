#!/usr/bin/env python3
"""The GStreamer plug-in the way its users meet it: GStreamer's own programs.

Whole pipelines (decodebin, playbin, playbin3, plkdec with its properties)
write exactly the samples of `plk render`, from a file and from a pipe;
gst-play-1.0's gapless playlists in playbin and playbin3 give every sample
of every song in order; a file given one byte per buffer is held in memory
in proportion to its size; gst-typefind-1.0 finds songs with
and without their extension and leaves text and other files alone;
gst-inspect-1.0 shows the element; bad files end with a message that names
the file and the reason; gst-discoverer-1.0 gives the exact duration and the
title; and after scripts/install-gstreamer.sh into a fresh data folder,
gst-play-1.0 plays a song with no plug-in path set.

Not run in the AddressSanitizer build: a sanitized libgstplk.so can only be
loaded by a program that carries the sanitizer's runtime, which GStreamer's
tools do not. The same element runs under the sanitizers in-process in
plkdec_harness_test.cpp.

usage: test_gst_pipelines.py PLK PLUGIN_DIR SOURCE_DIR [unittest arguments]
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
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

PLK = PLUGIN_DIR = SOURCE_DIR = None
TIMEOUT = 120
REFUSAL_WAIT = 15


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class GstTestCase(T.FolderPerTest):
    """A folder of its own, and GStreamer's programs run with this build's
    plug-in and a registry of their own."""

    def setUp(self):
        super().setUp()
        self.env = dict(os.environ)
        self.env["GST_PLUGIN_PATH"] = PLUGIN_DIR
        self.env["GST_REGISTRY"] = self.path("registry.bin")
        self.env.pop("GST_PLUGIN_PATH_1_0", None)

    def run_tool(self, *args, env=None, check=True):
        result = subprocess.run(list(args), capture_output=True, text=True, timeout=TIMEOUT,
                                env=env or self.env, stdin=subprocess.DEVNULL)
        if check and result.returncode != 0:
            self.fail("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
        return result

    def launch_refused(self, *pipeline):
        """Runs a pipeline that must fail; its output (see T.gst_launch for a
        run that hangs after its error)."""
        code, output = T.gst_launch(pipeline, self.env, timeout=TIMEOUT, after_error=REFUSAL_WAIT)
        if code is None:
            self.assertIn("ERROR: from element", output, "gst-launch-1.0 hangs without an error")
        else:
            self.assertNotEqual(code, 0, output)
        return output

    def song(self, name):
        """NAME.plk in the test's folder, packed by plk pack from the demo's
        text or from songs/NAME.txt beside this file."""
        if name == "demo":
            text = os.path.join(SOURCE_DIR, "examples", "demo.txt")
        else:
            text = os.path.join(SOURCE_DIR, "tests", "gstreamer", "songs", name + ".txt")
        with open(text) as f:
            return T.pack(PLK, f.read(), self.folder, name)

    def render(self, song, *args):
        """The sample bytes plk render writes for the song."""
        result = T.run_plk(PLK, "render", song, "-", *args, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return T.wav_bytes(result.stdout)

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
                self.assertSameSamples(T.wav_bytes(out), self.render(song))

    def test_playbin_and_playbin3_write_the_render(self):
        song = self.song("demo")
        expected = self.render(song)
        for player in ("playbin3", "playbin"):
            with self.subTest(player=player):
                out = self.path(player + ".wav")
                self.launch(player, "uri=file://" + song,
                            "audio-sink=wavenc ! filesink location=" + out)
                self.assertSameSamples(T.wav_bytes(out), expected)

    def launch_from_pipe(self, content, *pipeline):
        """gst-launch-1.0 -t reading `content` from its standard input; its
        output (the tags it was given among it)."""
        result = subprocess.run(["gst-launch-1.0", "-t", "fdsrc", "fd=0", "!"] + list(pipeline), input=content,
                                capture_output=True, timeout=TIMEOUT, env=self.env)
        output = result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 0, output)
        return output

    def test_songs_from_a_pipe_play_through_decodebin(self):
        for name in ("demo", "break", "clock_stop", "silent"):
            with self.subTest(song=name):
                song = self.song(name)
                out = self.path(name + "-pipe.wav")
                output = self.launch_from_pipe(read_bytes(song), "decodebin", "!", "wavenc", "!",
                                               "filesink", "location=" + out)
                self.assertSameSamples(T.wav_bytes(out), self.render(song))
                # No file name: the title is the song's kind alone.
                self.assertIn("title: plonkbox 2 song\n", output)
                self.assertNotIn("plonkbox 2 song -", output)

    def test_song_without_extension_plays_through_decodebin(self):
        song = self.song("break")
        bare = self.path("no_extension")
        shutil.copy(song, bare)
        out = self.path("bare.wav")
        self.launch("filesrc", "location=" + bare, "!", "decodebin", "!", "wavenc", "!",
                    "filesink", "location=" + out)
        self.assertSameSamples(T.wav_bytes(out), self.render(song))

    def test_plkdec_properties_in_a_pipeline(self):
        song = self.song("demo")
        cases = [
            (["loops=3"], ["--loops", "3"]),
            (["loops=2", "mute=bass+drums"], ["--loops", "2", "--mute", "Bass,Drums"]),
            (["mute=a"], ["--mute", "A"]),
            (["mute=A+Drums"], ["--mute", "A,Drums"]),
            (["mute=A,B,Bass"], ["--mute", "A,B,Bass"]),
        ]
        for properties, render_args in cases:
            with self.subTest(properties=properties):
                out = self.path("props.wav")
                self.launch("filesrc", "location=" + song, "!", "plkdec", *properties, "!", "wavenc", "!",
                            "filesink", "location=" + out)
                self.assertSameSamples(T.wav_bytes(out), self.render(song, *render_args))


class Gapless(GstTestCase):
    """gst-play-1.0's playlist with --gapless: the next item is set as the
    current one is about to finish. Raw samples into a file: every one of
    every item, in order (the WAV is rendered in the songs' own format, so
    that nothing converts it)."""

    def play_gapless(self, player_options, items):
        out = self.path("gapless.raw")
        self.run_tool("gst-play-1.0", *player_options, "--gapless", "--no-interactive", "-q", "--audiosink",
                      "filesink location=" + out, *items)
        return read_bytes(out)

    def test_playbin_and_playbin3_play_every_sample_of_every_song(self):
        demo, brk = self.song("demo"), self.song("break")
        wav = self.path("break.wav")
        result = T.run_plk(PLK, "render", brk, wav, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        expected = {demo: self.render(demo), brk: self.render(brk), wav: T.wav_bytes(wav)}
        playlists = [
            [demo, wav],
            [wav, demo],
            [demo, brk],
            [demo, wav, brk],
            [brk, demo, brk],
        ]
        for player, options in (("playbin", []), ("playbin3", ["--use-playbin3"])):
            for items in playlists:
                with self.subTest(player=player, items=[os.path.basename(i) for i in items]):
                    played = self.play_gapless(options, items)
                    self.assertSameSamples(played, b"".join(expected[i] for i in items))


class Memory(GstTestCase):
    """A source that gives the file one byte per buffer (filesrc
    blocksize=1): the decoder holds the bytes, not the buffers. The peak is
    measured against the same pipeline with a song of 132 bytes."""

    def peak_kib(self, path):
        probe = ("import resource, subprocess, sys\n"
                 "result = subprocess.run(sys.argv[1:], capture_output=True)\n"
                 "print(result.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        result = self.run_tool(sys.executable, "-c", probe, "gst-launch-1.0", "-q", "filesrc", "location=" + path,
                               "blocksize=1", "!", "plkdec", "!", "fakesink")
        code, peak = result.stdout.split()
        return int(code), int(peak)

    def test_one_byte_buffers_up_to_the_limit(self):
        song = read_bytes(self.song("break"))
        small = self.path("small.plk")
        with open(small, "wb") as f:
            f.write(song)
        limit = 1024 * 1024
        filler = b"A letter in front of the song, as long as the file may be.\n"
        near_limit = self.path("near_limit.plk")
        with open(near_limit, "wb") as f:
            f.write((filler * (limit // len(filler) + 1))[:limit - len(song) - 1] + song)
        over_limit = self.path("over_limit.plk")
        with open(over_limit, "wb") as f:
            f.write(b"x" * (limit + 1))
        # The registry is made first: GStreamer's plug-in scanner would
        # count in the first run's peak.
        self.run_tool("gst-inspect-1.0", "plkdec")
        base_code, base = self.peak_kib(small)
        near_code, near = self.peak_kib(near_limit)
        over_code, over = self.peak_kib(over_limit)
        print("\npeak memory with one-byte buffers: %d KiB for a song of %d bytes, %d KiB for one of %d bytes, "
              "%d KiB for %d bytes refused" % (base, len(song), near, limit - 1, over, limit + 1))
        self.assertEqual(base_code, 0)
        self.assertEqual(near_code, 0)
        self.assertNotEqual(over_code, 0)
        # A few times the file's size at most (the block grows by doubling).
        self.assertLess(near - base, 8 * limit // 1024)
        self.assertLess(over - base, 8 * limit // 1024)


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
    result = T.run_plk(PLK, "info", song, "--json", timeout=TIMEOUT)
    test.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
    return json.loads(result.stdout)["pass_samples"] * loops * 10**9 // T.SAMPLE_RATE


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
        # The install also puts plk in ~/.local/bin and the players'
        # associations in ~/.config: a home of the test's own.
        env["HOME"] = self.path("home")
        env["XDG_CONFIG_HOME"] = self.path("config")
        env["GST_REGISTRY"] = self.path("installed-registry.bin")
        install = [os.path.join(SOURCE_DIR, "scripts", "install-gstreamer.sh"), "--plugin",
                   os.path.join(PLUGIN_DIR, "libgstplk.so"), "--plk", PLK]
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
        self.assertSameSamples(T.wav_bytes(out), expected)
        # Started 3 s in: a seek as the player makes it, once prerolled. Raw
        # samples into a file (wavenc writes its header again after a
        # flushing seek). A file is no audio device, which drops what came
        # before a flushing seek: should the prerolled buffer be in it, the
        # render from 3 s on must still end the file, after that one buffer.
        raw = self.path("played.raw")
        self.run_tool("gst-play-1.0", "--no-interactive", "-q", "--start-position", "3", "--audiosink",
                      "filesink location=" + raw, song, env=env)
        from_3s = expected[3 * T.SAMPLE_RATE * 2:]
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


if __name__ == "__main__":
    ARGS, argv = T.test_arguments(["PLK", "PLUGIN_DIR", "SOURCE_DIR"])
    PLK, PLUGIN_DIR, SOURCE_DIR = (os.path.abspath(ARGS[name]) for name in ("PLK", "PLUGIN_DIR", "SOURCE_DIR"))
    unittest.main(argv=argv, verbosity=2)
