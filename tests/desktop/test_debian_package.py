#!/usr/bin/env python3
"""The Debian package of the native side, as scripts/package.sh --deb makes
it: lintian finds no error in it; it holds plk, the plug-in in the folder
where this system's GStreamer looks, the MIME type, the desktop entry, the
manual page and the Debian documents; it depends on the package of every
library its programs link, at versions this system has. Installed by dpkg
into a throwaway root (its own database, so nothing of this machine
changes and the build tree's plug-in that other tests load is never
shadowed): plk renders and gst-play-1.0 plays exactly as the build's plk
renders; with the caches the triggers make, a new user's xdg-mime knows
songs with and without their extension and opens them in the package's
player; man shows the page. Removed again: none of its files is left, and
the caches no longer know songs.

usage: test_debian_package.py PACKAGE.deb REFERENCE_PLK SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

DEB = REFERENCE_PLK = SOURCE_DIR = None
TIMEOUT = 120


def run(args, env=None, check=True):
    result = subprocess.run(args, env=env, capture_output=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode,
                                                        result.stdout.decode(errors="replace"),
                                                        result.stderr.decode(errors="replace")))
    return result


def text(args, env=None):
    return run(args, env).stdout.decode()


def owner_of(library_path):
    """The package that holds a library; with /usr merged, dpkg may know it
    under /lib and the loader under /usr/lib, or the other way round."""
    candidates = []
    for path in [library_path, os.path.realpath(library_path)]:
        candidates += [path, path[len("/usr"):] if path.startswith("/usr/") else "/usr" + path]
    for path in candidates:
        found = run(["dpkg", "-S", path], check=False)
        if found.returncode == 0:
            return found.stdout.decode().split(":")[0]
    raise AssertionError("no package holds " + library_path)


def plugin_dir():
    return text(["pkg-config", "--variable=pluginsdir", "gstreamer-1.0"]).strip().lstrip("/")


class PackageAsBuilt(unittest.TestCase):
    def test_lintian_finds_no_error(self):
        done = run(["lintian", "--fail-on", "error", DEB], check=False)
        out = done.stdout.decode() + done.stderr.decode()
        print(out, end="")
        self.assertEqual(done.returncode, 0, out)
        self.assertNotRegex(out, r"(?m)^E: ")

    def test_it_holds_the_native_side_where_the_system_looks(self):
        listed = text(["dpkg-deb", "--contents", DEB])
        files = sorted(line.split()[-1].lstrip(".") for line in listed.splitlines() if line.startswith("-"))
        self.assertEqual(files, sorted([
            "/usr/bin/plk",
            "/%s/libgstplk.so" % plugin_dir(),
            "/usr/share/applications/plk.desktop",
            "/usr/share/doc/plk/changelog.Debian.gz",
            "/usr/share/doc/plk/copyright",
            "/usr/share/lintian/overrides/plk",
            "/usr/share/man/man1/plk.1.gz",
            "/usr/share/mime/packages/plk.xml",
        ]))

    def test_it_depends_on_what_its_programs_link_at_versions_this_system_has(self):
        control = text(["dpkg-deb", "--field", DEB, "Depends"])
        depends = dict(re.findall(r"([a-z0-9][a-z0-9.+-]*)(?: \(([^)]*)\))?", control))
        stage = tempfile.mkdtemp(prefix="plk_deb_contents_")
        try:
            run(["dpkg-deb", "-x", DEB, stage])
            for program in ["usr/bin/plk", plugin_dir() + "/libgstplk.so"]:
                for library in re.findall(r"NEEDED\s+(\S+)", text(["objdump", "-p", os.path.join(stage, program)])):
                    with self.subTest(program=program, library=library):
                        # "libz.so.1 => /lib/.../libz.so.1 (0x...)", or for the
                        # program loader itself "/lib64/ld-linux-x86-64.so.2 (0x...)".
                        line = next(l for l in text(["ldd", os.path.join(stage, program)]).splitlines()
                                    if library in l)
                        path = re.search(r"=> (\S+)", line) or re.search(r"^\s*(/\S+)", line)
                        owner = owner_of(path.group(1))
                        self.assertIn(owner, depends, "%s links %s of %s" % (program, library, owner))
        finally:
            shutil.rmtree(stage, ignore_errors=True)
        # Loaded by plk play at run time, not linked.
        self.assertIn("libasound2", depends)
        for name, relation in depends.items():
            with self.subTest(dependency=name):
                have = text(["dpkg-query", "-W", "-f", "${Version}", name])
                if relation:
                    op, version = relation.split()
                    run(["dpkg", "--compare-versions", have, {">=": "ge", "=": "eq", "<<": "lt"}[op], version])


class ThrowawayRoot(unittest.TestCase):
    """The package installed by dpkg into a root of the test's own."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="plk_deb_")
        cls.root = os.path.join(cls.dir, "root")
        admin = os.path.join(cls.root, "var", "lib", "dpkg")
        for sub in ["info", "updates", "triggers"]:
            os.makedirs(os.path.join(admin, sub))
        open(os.path.join(admin, "status"), "w").close()
        # The root's database knows none of this system's packages.
        cls.dpkg = ["dpkg", "--root=" + cls.root, "--log=" + os.path.join(cls.dir, "dpkg.log"),
                    "--force-depends", "--force-script-chrootless"]
        run(cls.dpkg + ["--install", DEB])
        cls.owned = [line for line in text(cls.dpkg + ["--listfiles", "plk"]).splitlines() if line != "/."]
        cls.song = os.path.join(SOURCE_DIR, "examples", "demo.plk")
        cls.expected = T.wav_bytes(run([REFERENCE_PLK, "render", cls.song, "-"]).stdout)
        # What the MIME database's and the desktop entries' triggers do.
        cls.share = os.path.join(cls.root, "usr", "share")
        run(["update-mime-database", os.path.join(cls.share, "mime")])
        run(["update-desktop-database", os.path.join(cls.share, "applications")])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def in_root(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def user_env(self):
        home = tempfile.mkdtemp(prefix="home_", dir=self.dir)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "GST_"))}
        env.update(HOME=home, XDG_DATA_DIRS=self.share + ":/usr/share",
                   GST_PLUGIN_PATH=self.in_root(plugin_dir()),
                   GST_REGISTRY=os.path.join(home, "registry.bin"))
        return env



class InstalledInAThrowawayRoot(ThrowawayRoot):
    def test_every_file_of_the_package_is_in_place(self):
        for path in self.owned:
            with self.subTest(path=path):
                self.assertTrue(os.path.exists(self.in_root(path)))

    def test_the_installed_plk_and_plugin_play_the_render(self):
        env = self.user_env()
        self.assertEqual(T.wav_bytes(run([self.in_root("/usr/bin/plk"), "render", self.song, "-"], env).stdout),
                         self.expected)
        out = os.path.join(env["HOME"], "played.wav")
        run(["gst-play-1.0", "--no-interactive", "-q", "--audiosink", "wavenc ! filesink location=" + out,
             self.song], env)
        with open(out, "rb") as f:
            self.assertEqual(T.wav_bytes(f.read()), self.expected)

    def test_a_new_user_opens_songs_in_the_player(self):
        env = self.user_env()
        no_extension = os.path.join(env["HOME"], "song")
        shutil.copy(self.song, no_extension)
        for desktop in [None, "GNOME"]:
            e = dict(env, XDG_CURRENT_DESKTOP=desktop) if desktop else env
            for path in [self.song, no_extension]:
                with self.subTest(desktop=desktop, song=path):
                    self.assertEqual(text(["xdg-mime", "query", "filetype", path], e).strip(), "audio/x-plk")
            with self.subTest(desktop=desktop):
                self.assertEqual(text(["xdg-mime", "query", "default", "audio/x-plk"], e).strip(), "plk.desktop")

    def test_man_shows_the_page(self):
        env = dict(self.user_env(), MANPATH=os.path.join(self.share, "man"), MANWIDTH="80", LC_ALL="C.UTF-8")
        page = text(["man", "plk"], env)
        self.assertIn("plk - play, render, describe, dump and pack Plonkbox 2 songs", page)



class RemovedFromAThrowawayRoot(ThrowawayRoot):
    def test_removal_leaves_none_of_its_files(self):
        run(self.dpkg + ["--purge", "plk"])
        self.assertNotEqual(run(self.dpkg + ["--status", "plk"], check=False).returncode, 0)
        for path in self.owned:
            with self.subTest(path=path):
                self.assertFalse(os.path.lexists(self.in_root(path)) and not os.path.isdir(self.in_root(path)))
                if os.path.isdir(self.in_root(path)):
                    self.assertNotEqual(os.listdir(self.in_root(path)), [], "an empty folder is left: " + path)
        # The triggers on removal make the caches again (in a system, the
        # MIME database's own package keeps its packages folder).
        os.makedirs(os.path.join(self.share, "mime", "packages"), exist_ok=True)
        run(["update-mime-database", os.path.join(self.share, "mime")])
        run(["update-desktop-database", os.path.join(self.share, "applications")])
        for folder, _, files in os.walk(self.root):
            for name in files:
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, self.root)
                if relative.startswith("var/lib/dpkg/"):
                    continue
                with self.subTest(left=relative):
                    self.assertTrue(relative.startswith("usr/share/mime/") or
                                    relative == "usr/share/applications/mimeinfo.cache", relative)
                    with open(path, "rb") as f:
                        self.assertNotIn(b"plk", f.read())


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    DEB, REFERENCE_PLK, SOURCE_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
