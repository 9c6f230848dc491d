#!/usr/bin/env python3
"""What `cmake --install BUILD --prefix DIR` gives: DIR/bin/plk that renders
as the build's plk does, a GStreamer plug-in that GST_PLUGIN_PATH loads and
that decodes the same samples, the MIME type that finds songs with and
without their extension, a desktop entry that desktop-file-validate takes
and that opens songs in plk, and a manual page that man formats without a
warning and that names every command, option and exit status plk's own
help names.

usage: test_installed_tree.py BUILD_DIR SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

BUILD_DIR = SOURCE_DIR = None
TIMEOUT = 120
COMMANDS = ["render", "info", "play", "dump", "pack"]
# Relative to the prefix, for the prefix's library folder "lib".
INSTALLED = ["bin/plk", "lib/gstreamer-1.0/libgstplk.so", "share/mime/packages/plk.xml",
             "share/applications/plk.desktop", "share/man/man1/plk.1"]


def run(args, env=None, check=True, **kwargs):
    result = subprocess.run(args, env=env, capture_output=True, timeout=TIMEOUT,
                            stdin=subprocess.DEVNULL, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode,
                                                        result.stdout, result.stderr))
    return result


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = T.class_folder(cls, "plk_installed_")
        cls.prefix = os.path.join(cls.dir, "prefix")
        run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix])
        cls.files = sorted(os.path.relpath(os.path.join(d, f), cls.prefix)
                           for d, _, files in os.walk(cls.prefix) for f in files)
        cls.plk = os.path.join(cls.prefix, "bin", "plk")
        cls.song = os.path.join(SOURCE_DIR, "examples", "demo.plk")
        cls.expected = T.wav_bytes(run([os.path.join(BUILD_DIR, "tools", "plk", "plk"), "render", cls.song, "-"]).stdout)

    def installed(self, name):
        return os.path.join(self.prefix, name)

    def test_the_tree_holds_the_programs_and_their_files(self):
        self.assertEqual(self.files, sorted(INSTALLED))
        self.assertTrue(os.access(self.plk, os.X_OK))

    def test_the_installed_plk_renders_as_the_build(self):
        self.assertEqual(T.wav_bytes(run([self.plk, "render", self.song, "-"]).stdout), self.expected)

    def test_gst_plugin_path_loads_the_installed_plugin(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("GST_")}
        env.update(GST_PLUGIN_PATH=self.installed("lib/gstreamer-1.0"),
                   GST_REGISTRY=os.path.join(self.dir, "registry.bin"))
        inspect = run(["gst-inspect-1.0", "plkdec"], env).stdout.decode()
        self.assertIn(self.installed("lib/gstreamer-1.0/libgstplk.so"), inspect)
        played = run(["gst-launch-1.0", "-q", "filesrc", "location=" + self.song, "!", "decodebin", "!",
                      "audioconvert", "!", "audio/x-raw,format=S16LE,channels=1,rate=44100", "!", "fdsink",
                      "fd=1"], env).stdout
        self.assertEqual(played, self.expected)

    def test_the_mime_type_finds_songs_by_name_and_by_content(self):
        home = os.path.join(self.dir, "home")
        os.makedirs(home, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_DATA_DIRS=self.installed("share") + ":/usr/share")
        run(["update-mime-database", self.installed("share/mime")], env)
        no_extension = os.path.join(self.dir, "song")
        shutil.copy(self.song, no_extension)
        for path in [self.song, no_extension]:
            with self.subTest(song=path):
                info = run(["gio", "info", "-a", "standard::content-type", path], env).stdout.decode()
                self.assertIn("standard::content-type: audio/x-plk", info)

    def test_the_desktop_entry_opens_songs_in_plk_play(self):
        entry = self.installed("share/applications/plk.desktop")
        validated = run(["desktop-file-validate", entry])
        self.assertEqual(validated.stdout + validated.stderr, b"")
        with open(entry) as f:
            text = f.read()
        self.assertRegex(text, r"(?m)^MimeType=(.*;)?audio/x-plk;")
        self.assertRegex(text, r"(?m)^Exec=plk play %F$")
        self.assertRegex(text, r"(?m)^Terminal=true$")

    def test_the_manual_page_formats_cleanly(self):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        done = run(["man", "--warnings", "-l", self.installed("share/man/man1/plk.1")], env)
        self.assertEqual(done.stderr, b"")
        self.assertIn(b"EXIT STATUS", done.stdout)

    def test_the_manual_page_names_what_plk_help_names(self):
        with open(self.installed("share/man/man1/plk.1")) as f:
            page = f.read()
        # The text as a reader sees it: roff's escaped hyphens are hyphens.
        text = page.replace("\\-", "-")
        sections = dict(re.findall(r'(?m)^\.SS "(\w+) [^"]*"\n(.*?)(?=^\.S[SH] )', text, re.S))
        exit_section = re.search(r"(?ms)^\.SH EXIT STATUS\n(.*?)^\.SH ", text).group(1)
        listed = run([self.plk, "--help"]).stdout.decode()
        for command in re.findall(r"(?m)^  (\w+) ", listed):
            with self.subTest(command=command):
                self.assertIn(command, sections, "no section for plk %s" % command)
                help_text = run([self.plk, command, "--help"]).stdout.decode()
                for option in sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-o)\b", help_text))):
                    if option != "--help":
                        self.assertIn(option, sections[command], "plk %s %s" % (command, option))
                statuses = re.search(r"Exit status:? (.*?)(\n\n|\Z)", help_text, re.S | re.I)
                # Each status opens an item of the list: "0 done, 1 ..., 128 + ...".
                for status in re.findall(r"(?:^|,\s)(\d+)\s", statuses.group(1) if statuses else ""):
                    self.assertRegex(exit_section, r"(?m)^\.B %s\b" % status)
        self.assertEqual(sorted(sections), sorted(COMMANDS))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BUILD_DIR, SOURCE_DIR = (os.path.abspath(a) for a in sys.argv[1:3])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
