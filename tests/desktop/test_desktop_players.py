#!/usr/bin/env python3
"""Songs on a Linux desktop as a new user meets them, in a home of its own.

After scripts/install-gstreamer.sh (the per-user way): xdg-mime and gio
name audio/x-plk for a song with and without its extension, with and
without a desktop environment set, and open it with a player, never an
editor; a default the user chose stays. Then the desktop's own players
(Totem, Clapper, Rhythmbox), started on a song as a double-click starts
them, play it to a PulseAudio null sink of this test's own sound server,
recorded by parec: the recording, aligned at the first sound, holds exactly
the samples of `plk render` and nothing after them. A player that stops
the sound server's stream at the end of every file before the server has
played it out (Totem, on some machines: the last 80-100 ms) is held to what
it does with a WAV file of the same samples: a song may lose no more of its
end than that WAV does.

Run under a virtual X server (xvfb-run); each player gets a session bus of
its own (dbus-run-session).

usage: test_desktop_players.py PLK PLUGIN_DIR SOURCE_DIR
"""

import array
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

PLK = PLUGIN_DIR = SOURCE_DIR = None
TIMEOUT = 120
RATE = 44100
# How long a player may take from its start to the song's first sample, and
# how much silence after the song's last sample the recording must show.
START_LIMIT_SECONDS = 45
TAIL_SECONDS = 0.5
# How much more of its end a song may lose than a WAV file of the same
# samples loses in the same player: the runs of one file differ by less.
END_CUT_JITTER_SECONDS = 0.02

# The players, as their desktop entries start them with a file.
PLAYERS = [
    ("Totem", "org.gnome.Totem.desktop", ["totem"]),
    ("Clapper", "com.github.rafostar.Clapper.desktop", ["clapper"]),
    ("Rhythmbox", "org.gnome.Rhythmbox3.desktop", ["rhythmbox"]),
]
PLAYER_ENTRIES = {entry for _, entry, _ in PLAYERS} | {"plk.desktop"}
# Without a desktop environment xdg-mime asks File::MimeInfo; with one it
# asks gio.
DESKTOPS = [None, "GNOME", "XFCE"]


def run(args, env, check=True, **kwargs):
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=TIMEOUT,
                            stdin=subprocess.DEVNULL, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode,
                                                        result.stdout, result.stderr))
    return result


def user_env(home):
    """The environment of a new user whose home is `home`: every XDG folder
    in it, nothing of this machine's user or of the build's plug-in path."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "GST_", "PULSE_", "DBUS_"))}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=home + "-run",
               # No accessibility bus: nothing here reads it.
               NO_AT_BRIDGE="1")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def install_for_user(env):
    return run(["bash", os.path.join(SOURCE_DIR, "scripts", "install-gstreamer.sh"),
                "--plugin", os.path.join(PLUGIN_DIR, "libgstplk.so"), "--plk", PLK], env).stdout


def render(song, out):
    run([PLK, "render", song, out], dict(os.environ))
    return array.array("h", T.wav_bytes(out))


class UserHome(unittest.TestCase):
    """A fresh home with the per-user install done, and two songs: one packed
    with the example's name, one the same bytes without an extension."""

    @classmethod
    def setUpClass(cls):
        cls.dir = T.class_folder(cls, "plk_desktop_")
        cls.env = user_env(os.path.join(cls.dir, "home"))
        cls.install_output = install_for_user(cls.env)
        cls.songs = {}
        songs_dir = os.path.join(SOURCE_DIR, "tests", "gstreamer", "songs")
        run([PLK, "pack", os.path.join(songs_dir, "break.txt"), "-o", cls.path("break.plk")], cls.env)
        shutil.copy(os.path.join(SOURCE_DIR, "examples", "demo.plk"), cls.path("demo.plk"))
        shutil.copy(cls.path("demo.plk"), cls.path("demo-without-extension"))

    @classmethod
    def path(cls, name):
        return os.path.join(cls.dir, name)


class OpeningSongs(UserHome):
    def desktop_env(self, desktop):
        env = dict(self.env)
        if desktop:
            env["XDG_CURRENT_DESKTOP"] = desktop
        return env

    def test_xdg_mime_names_the_song_type_with_and_without_the_extension(self):
        for desktop in DESKTOPS:
            for name in ["demo.plk", "break.plk", "demo-without-extension"]:
                with self.subTest(desktop=desktop, song=name):
                    out = run(["xdg-mime", "query", "filetype", self.path(name)], self.desktop_env(desktop))
                    self.assertEqual(out.stdout.strip(), "audio/x-plk")

    def test_the_song_type_is_no_kind_of_text(self):
        out = run(["gio", "mime", "text/plain"], self.env).stdout
        self.assertNotIn("plk.desktop", out)
        with open(os.path.join(self.env["XDG_DATA_HOME"], "mime", "subclasses")) as f:
            self.assertNotIn("audio/x-plk", f.read())

    def test_a_song_opens_in_a_player(self):
        for desktop in DESKTOPS:
            with self.subTest(desktop=desktop):
                out = run(["xdg-mime", "query", "default", "audio/x-plk"], self.desktop_env(desktop))
                self.assertIn(out.stdout.strip(), PLAYER_ENTRIES)
        # What GNOME's file manager opens on a double-click.
        out = run(["gio", "mime", "audio/x-plk"], self.desktop_env("GNOME")).stdout
        default = out.splitlines()[0].split(":", 1)[1].strip().strip("\u201c\u201d'\"")
        self.assertIn(default, PLAYER_ENTRIES)
        for _, entry, _ in PLAYERS:
            if os.path.isfile(os.path.join("/usr/share/applications", entry)):
                self.assertIn(entry, out, "gio does not offer %s for songs" % entry)

    def test_installing_again_changes_nothing(self):
        mimeapps = os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list")
        with open(mimeapps) as f:
            before = f.read()
        again = install_for_user(self.env)
        self.assertNotIn("installed ", again)
        self.assertNotIn("associated ", again)
        with open(mimeapps) as f:
            self.assertEqual(f.read(), before)

    def test_a_default_the_user_chose_stays(self):
        env = user_env(self.path("chooser"))
        mimeapps = os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list")
        os.makedirs(os.path.dirname(mimeapps))
        chosen = ("[Default Applications]\naudio/x-plk=org.gnome.Rhythmbox3.desktop\n\n"
                  "[Added Associations]\ntext/plain=org.gnome.TextEditor.desktop;\n\n"
                  "[Removed Associations]\naudio/x-plk=com.github.rafostar.Clapper.desktop;\n")
        with open(mimeapps, "w") as f:
            f.write(chosen)
        install_for_user(env)
        with open(mimeapps) as f:
            after = f.read()
        self.assertTrue(after.startswith(chosen.split("\n\n[Removed")[0]), after)
        self.assertIn("[Removed Associations]\naudio/x-plk=com.github.rafostar.Clapper.desktop;\n", after)
        added = [line for line in after.splitlines() if line.startswith("audio/x-plk=")][1]
        self.assertIn("org.gnome.Totem.desktop", added)
        self.assertNotIn("Clapper", added)
        for desktop in DESKTOPS:
            with self.subTest(desktop=desktop):
                e = dict(env, XDG_CURRENT_DESKTOP=desktop) if desktop else env
                out = run(["xdg-mime", "query", "default", "audio/x-plk"], e).stdout.strip()
                self.assertEqual(out, "org.gnome.Rhythmbox3.desktop")


class SoundServer:
    """PulseAudio for one test: a null sink at the songs' own format, so that
    what a player sends it reaches its monitor unchanged."""

    def __init__(self, env, folder):
        self.socket = os.path.join(env["XDG_RUNTIME_DIR"], "pulse-test.sock")
        self.env = dict(env, PULSE_SERVER="unix:" + self.socket)
        self.log = open(os.path.join(folder, "pulseaudio.log"), "w")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disallow-exit", "--disable-shm=yes",
             "--load=module-null-sink sink_name=capture format=s16le rate=%d channels=1" % RATE,
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + self.socket],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while run(["pactl", "info"], self.env, check=False).returncode != 0:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("PulseAudio did not start: see %s" % self.log.name)
            time.sleep(0.1)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


def stop_group(process):
    """Ends a program started in a process group of its own, with what it
    started (a player and its session bus)."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass


def first_sound(samples):
    return next((i for i, v in enumerate(samples) if v), None)


class PlayersPlaySongs(UserHome):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sound = SoundServer(cls.env, cls.dir)
        cls.installed_home = cls.env["HOME"] + "-installed"
        shutil.copytree(cls.env["HOME"], cls.installed_home, symlinks=True)

    def fresh_home(self):
        """The home as the install left it. Totem keeps the place where a
        file stopped and, playing it a second time, drops its last tenth of
        a second, a WAV file's as well: each run starts as the first."""
        shutil.rmtree(self.env["HOME"])
        shutil.copytree(self.installed_home, self.env["HOME"], symlinks=True)

    @classmethod
    def tearDownClass(cls):
        cls.sound.stop()
        super().tearDownClass()

    def record(self, command, song, expected):
        """Runs the player on the song while parec records the sink; the
        recording, from well before the first sound to a little after the
        song's end."""
        raw = self.path("recording.raw")
        log = open(self.path("player.log"), "w")
        with open(raw, "wb") as out:
            recorder = subprocess.Popen(
                ["parec", "-d", "capture.monitor", "--format=s16le", "--rate=%d" % RATE, "--channels=1",
                 "--raw"],
                env=self.sound.env, stdout=out, stdin=subprocess.DEVNULL, start_new_session=True)
            # What the sink played before the recording's first delivery
            # may be missing from it: the player starts once parec delivers.
            deadline = time.monotonic() + START_LIMIT_SECONDS
            while os.path.getsize(raw) == 0:
                self.assertIsNone(recorder.poll(), "parec ended")
                self.assertLess(time.monotonic(), deadline, "parec records nothing")
                time.sleep(0.05)
            player = subprocess.Popen(["dbus-run-session", "--"] + command + [song], env=self.sound.env,
                                      stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                      start_new_session=True)
            try:
                self.wait_for_the_end(raw, player, expected)
            finally:
                stop_group(player)
                stop_group(recorder)
                log.close()
        with open(raw, "rb") as f:
            data = f.read()
        return array.array("h", data[:len(data) // 2 * 2])

    def wait_for_the_end(self, raw, player, expected):
        lead = first_sound(expected)
        deadline = time.monotonic() + START_LIMIT_SECONDS
        need = None
        while True:
            with open(raw, "rb") as f:
                data = f.read()
            samples = array.array("h", data[:len(data) // 2 * 2])
            if need is None:
                start = first_sound(samples)
                if start is not None:
                    need = start - lead + len(expected) + int(TAIL_SECONDS * RATE)
                    deadline = time.monotonic() + len(expected) / RATE + START_LIMIT_SECONDS
            if need is not None and len(samples) >= need:
                return
            if time.monotonic() > deadline:
                return
            if player.poll() is not None and need is None:
                with open(self.path("player.log")) as f:
                    self.fail("the player ended before any sound:\n" + f.read()[-3000:])
            time.sleep(0.1)

    def play(self, command, song, expected):
        """The recording of the player playing the song, aligned with the
        render at the first sound (None when it played nothing)."""
        self.fresh_home()
        recording = self.record(command, song, expected)
        start = first_sound(recording)
        if start is None:
            return None, None
        at = start - first_sound(expected)
        return recording[at:], start

    def end_cut(self, played, expected):
        """How many of the song's last samples the player left out, when what
        it played is exact up to them and silent after; None otherwise."""
        differ = T.common_length(played, 0, expected, 0)
        if differ == len(expected) or any(played[differ:]):
            return None
        return len(expected) - differ

    def fault_in_playing(self, player, command, song, expected, wav):
        """What is wrong with the player's playing of the song, or None."""
        played, start = self.play(command, song, expected)
        if played is None:
            with open(self.path("player.log")) as f:
                return "%s played nothing:\n%s" % (player, f.read()[-3000:])
        cut = self.end_cut(played, expected)
        if cut is not None:
            wav_played, _ = self.play(command, wav, expected)
            wav_cut = self.end_cut(wav_played, expected) if wav_played is not None else None
            if wav_cut is not None and cut <= wav_cut + END_CUT_JITTER_SECONDS * RATE:
                print("%s leaves out the last %d samples of the song, and %d of a WAV of them" % (
                    player, cut, wav_cut), file=sys.stderr)
                return None
            return "%s leaves out the last %d samples of the song (%s of a WAV of them)" % (
                player, cut, "none" if wav_cut is None else wav_cut)
        if len(played) < len(expected):
            return "%s stopped after %d of %d samples" % (player, len(played), len(expected))
        differ = T.common_length(played, 0, expected, 0)
        if differ < len(expected):
            return "%s plays other samples from sample %d (its first sound at %d)" % (player, differ, start)
        if any(played[len(expected):]):
            return "%s plays on after the song's end" % player
        return None

    def test_players_play_exactly_the_render(self):
        for song in ["demo.plk", "break.plk"]:
            wav = self.path("expected.wav")
            expected = render(self.path(song), wav)
            for player, _, command in PLAYERS:
                with self.subTest(player=player, song=song):
                    # An audio sink that starts its first buffer a little
                    # late on a busy machine drops the first sample to keep
                    # time (seen now and then with Rhythmbox): a player gets
                    # a second try, and a real fault fails both.
                    fault = self.fault_in_playing(player, command, self.path(song), expected, wav)
                    if fault is not None:
                        print("first try: " + fault, file=sys.stderr)
                        fault = self.fault_in_playing(player, command, self.path(song), expected, wav)
                    self.assertIsNone(fault)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    PLK, PLUGIN_DIR, SOURCE_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
