"""plk play through a real audio library and in a real terminal.

Sound: an ALSA configuration of the test's own (ALSA_CONFIG_PATH, never the
machine's) defines devices made of ALSA's file plugin: what the player
sends is written to a file, raw. Played whole, that file must hold exactly
the samples `plk render` writes, with mutes, several passes and several
songs in a row.

Terminal: tmux runs `plk play` in a pane of a fixed size, on a device whose
file plugin pipes into paced_sink.py, which takes the samples at a sound
card's rate. Keys go in with send-keys; capture-pane shows the screen with
its attributes; the captured audio must be the plain render cut and joined
exactly where the keys say (a seek continues from the right sample), and
the terminal must be as it was afterwards.

usage: test_plk_play.py PLK SOURCE_DIR [unittest arguments, e.g. a class name]
"""

import fcntl
import itertools
import json
import os
import re
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

PLK = None
SOURCE_DIR = None
HERE = os.path.dirname(os.path.abspath(__file__))

SAMPLE_RATE = T.SAMPLE_RATE
SAMPLES_PER_TICK = T.SAMPLES_PER_TICK
SEEK_SAMPLES = 5 * SAMPLE_RATE
# What the file plugin keeps before it writes to the sink: one buffer of
# the player's device, 50 ms.
DEVICE_BUFFER_SAMPLES = SAMPLE_RATE * 50 // 1000

SHORT_ROW_SAMPLES = 2 * SAMPLES_PER_TICK
SHORT_PASS_SAMPLES = 16 * SHORT_ROW_SAMPLES



def song_time(samples):
    """m:ss.mmm as plk shows it, milliseconds rounded down."""
    ms = samples * 1000 // SAMPLE_RATE
    return "%d:%02d.%03d" % (ms // 60000, ms // 1000 % 60, ms % 1000)


def run_plk(*args, env=None, timeout=60):
    return subprocess.run([PLK] + [str(a) for a in args], capture_output=True, env=env, timeout=timeout)


class Fixtures:
    """Songs packed with plk pack, and their renders."""

    def __init__(self, directory):
        self.directory = directory
        self.renders = {}
        self.demo = os.path.join(SOURCE_DIR, "examples", "demo.plk")
        self.short = self.pack("short", T.PLAY_SHORT_TEXT)
        self.stops = self.pack("stops", T.PLAY_STOPS_TEXT)

    def pack(self, name, text):
        return T.pack(PLK, text, self.directory, name)

    def render(self, song, *args):
        """The samples of plk render, without the WAV header."""
        key = (song,) + args
        if key not in self.renders:
            out = os.path.join(self.directory, "render.wav")
            result = run_plk("render", song, out, *args)
            T.require(result.returncode == 0, result.stderr.decode())
            self.renders[key] = T.wav_bytes(out)
        return self.renders[key]


def write_alsa_config(directory):
    """Devices of the test's own: `capture` writes to capture.raw as fast as
    it comes; `paced` at a sound card's rate to paced.raw; `stalled` into
    the FIFO stalled.fifo, which the test opens and never reads; `unwritable`
    names a file in a directory that does not exist. No default device."""
    path = os.path.join(directory, "asound.conf")
    sink = os.path.join(HERE, "paced_sink.py")
    with open(path, "w") as out:
        out.write("""
pcm.silent {{ type null }}
pcm.capture {{
    type file
    slave.pcm "silent"
    file "{dir}/capture.raw"
    format "raw"
}}
pcm.paced {{
    type file
    slave.pcm "silent"
    file "|exec {python} {sink} {dir}/paced.raw"
    format "raw"
}}
pcm.stalled {{
    type file
    slave.pcm "silent"
    file "{dir}/stalled.fifo"
    format "raw"
}}
pcm.unwritable {{
    type file
    slave.pcm "silent"
    file "{dir}/no/such/directory/out.raw"
    format "raw"
}}
""".format(dir=directory, python=sys.executable, sink=sink))
    return path


def styled_lines(screen):
    """The lines of `capture-pane -e` output as (text, attributes of each
    character), the attributes a set of "bold", "dim", "reverse". SGR
    changes carry over from line to line, as in the terminal."""
    names = {1: "bold", 2: "dim", 7: "reverse"}
    current = set()
    lines = []
    for raw in screen.split("\n"):
        text, attributes = "", []
        for piece in re.split(r"(\x1b\[[0-9;]*m)", raw):
            if piece.startswith("\x1b["):
                for code in [int(c) if c else 0 for c in piece[2:-1].split(";")]:
                    if code == 0:
                        current = set()
                    elif code in names:
                        current.add(names[code])
                    elif code == 22:
                        current -= {"bold", "dim"}
                    elif code == 27:
                        current.discard("reverse")
                continue
            text += piece
            attributes += [set(current)] * len(piece)
        lines.append((text, attributes))
    return lines


def follow(capture, start, changes, min_run=2 * 4410, window=2 * 44100):
    """Checks that `capture` is `start` (bytes of a render) from its first
    sample, then after each change in turn the render `source` from the
    sample where it was plus `jump` samples (or from sample `at`): the
    capture is cut and joined exactly as the keys asked, nothing lost,
    nothing else. Returns the capture positions (in samples) of the cuts."""
    source, here, there = start, 0, 0
    cuts = []
    for change in changes:
        matched = T.common_length(capture, here, source, there)
        mismatch = here + matched
        what = {key: value for key, value in change.items() if key != "source"}
        if mismatch >= len(capture):
            raise AssertionError("the capture ends before change %r" % (what,))
        new_source = change["source"]
        found = None
        # The latest cut at or before the first difference from which the
        # new render goes on for a good while (or to the capture's end).
        for cut in range(mismatch - mismatch % 2, max(here, mismatch - window) - 1, -2):
            to = change["at"] * 2 if "at" in change else there + (cut - here) + change.get("jump", 0) * 2
            if to < 0:
                continue
            run = T.common_length(capture, cut, new_source, to)
            if cut + run >= len(capture) or run >= (mismatch - cut) + min_run:
                found = (cut, to)
                break
        if found is None:
            raise AssertionError("no cut for change %r near capture sample %d" % (what, mismatch // 2))
        cuts.append(found[0] // 2)
        here, there, source = found[0], found[1], new_source
    rest = T.common_length(capture, here, source, there)
    if here + rest != len(capture):
        raise AssertionError("the capture leaves the render at sample %d after the last change" % ((here + rest) // 2))
    return cuts


class SoundCapture(unittest.TestCase):
    """Whole songs through ALSA's file plugin against plk render."""

    @classmethod
    def setUpClass(cls):
        cls.directory = T.class_folder(cls, "plk-play-")
        cls.fixtures = Fixtures(cls.directory)
        cls.env = dict(os.environ, ALSA_CONFIG_PATH=write_alsa_config(cls.directory))
        cls.capture = os.path.join(cls.directory, "capture.raw")

    def play(self, *args, device="capture", no_ui=True):
        if os.path.exists(self.capture):
            os.remove(self.capture)
        device_args = ["--device", device] if device else []
        ui_args = ["--no-ui"] if no_ui else []
        result = run_plk("play", *ui_args, *device_args, *args, env=self.env, timeout=30)
        data = b""
        if os.path.exists(self.capture):
            with open(self.capture, "rb") as capture:
                data = capture.read()
        return result, data

    def test_capture_is_the_render(self):
        f = self.fixtures
        info = json.loads(run_plk("info", "--json", f.stops).stdout)
        cases = [
            ("demo, one pass", [f.demo], [], f.render(f.demo)),
            ("demo, 3 passes, B and Drums muted", [f.demo], ["--loops", "3", "--mute", "B,Drums"],
             f.render(f.demo, "--loops", "3", "--mute", "B,Drums")),
            ("short, 5 passes, A muted", [f.short], ["--loops", "5", "--mute", "a"],
             f.render(f.short, "--loops", "5", "--mute", "A")),
            ("two songs in a row, 2 passes each", [f.short, f.demo], ["--loops", "2"],
             f.render(f.short, "--loops", "2") + f.render(f.demo, "--loops", "2")),
            # Speed 0 moves a row every sample: several passes end in one tick.
            ("passes shorter than a tick", [f.stops], ["--loops", "3"], f.render(f.stops, "--loops", "3")),
            ("a clock that stops before the last pass", [f.stops], ["--loops", "50"],
             f.render(f.stops, "--samples", str(info["clock_stops_at"]))),
        ]
        for name, songs, args, expected in cases:
            with self.subTest(name):
                # Not a terminal: the status line even without --no-ui.
                result, data = self.play(*args, *songs, no_ui=name.startswith("demo, 3"))
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(len(data), len(expected))
                self.assertTrue(data == expected, "the samples differ from plk render")
                lines = result.stdout.decode().splitlines()
                self.assertEqual(len(lines), len(songs), lines)
                self.assertTrue(lines[0].startswith("playing 1 of %d: %s" % (len(songs), os.path.basename(songs[0]))),
                                lines)

    def test_songs_that_cannot_be_read_are_named_and_skipped(self):
        f = self.fixtures
        text = os.path.join(self.directory, "notes.txt")
        with open(text, "w") as out:
            out.write("not a song\n")
        missing = os.path.join(self.directory, "missing.plk")
        result, data = self.play(missing, f.short, text, f.demo)
        self.assertEqual(result.returncode, 1)
        errors = result.stderr.decode()
        self.assertIn("cannot play '%s': No such file or directory" % missing, errors)
        self.assertIn("cannot play '%s': no song data found" % text, errors)
        self.assertTrue(data == f.render(f.short) + f.render(f.demo), "the readable songs did not play whole")

    def test_no_sound_device_is_a_clear_message_and_exit_1(self):
        cases = [
            ("no default device", None, "there is no sound device 'default'"),
            ("an unknown name", "nosuchdevice", "there is no sound device 'nosuchdevice'"),
            ("a device that fails at once", "unwritable", "the sound device 'unwritable' failed"),
        ]
        for name, device, message in cases:
            with self.subTest(name):
                started = time.monotonic()
                result, _ = self.play(self.fixtures.short, device=device)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr.decode())
                self.assertNotIn("ALSA lib", result.stderr.decode())
                self.assertLess(time.monotonic() - started, 10)

    def test_bad_arguments_exit_2_with_usage(self):
        song = self.fixtures.short
        cases = [
            ("no song", [], "no song file given"),
            ("loops not a number", ["--loops", "x", song], "--loops needs a whole number"),
            ("unknown channel", ["--mute", "Lead", song], "--mute takes"),
            ("unknown option", ["--fast", song], "unknown option"),
            ("empty device name", ["--device", "", song], "--device needs a device name"),
            ("option without its value", [song, "--loops"], "--loops"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                result = run_plk("play", *args, env=self.env)
                self.assertEqual(result.returncode, 2)
                errors = result.stderr.decode()
                self.assertIn(message, errors)
                self.assertIn("usage: plk play", errors)

    def test_help(self):
        result = run_plk("play", "--help")
        self.assertEqual(result.returncode, 0)
        text = result.stdout.decode()
        for words in ("--loops N", "--mute LIST", "--device NAME", "--no-ui", "pause / resume", "Exit status"):
            self.assertIn(words, text)


class StalledDevice(unittest.TestCase):
    """A device that stops taking samples: the file plugin writes into a
    pipe that is never read, and blocks in write(2) inside ALSA, through
    every signal. The player must still end: at once on a stop signal,
    with exit 1 and a message after 3 s without one."""

    F_SETPIPE_SZ = 1031

    @classmethod
    def setUpClass(cls):
        cls.directory = T.class_folder(cls, "plk-play-stalled-")
        cls.fixtures = Fixtures(cls.directory)
        cls.env = dict(os.environ, ALSA_CONFIG_PATH=write_alsa_config(cls.directory))
        cls.fifo = os.path.join(cls.directory, "stalled.fifo")

    def open_stalled_fifo(self):
        """The FIFO, opened for reading (so that the plugin's open finds a
        reader) and never read."""
        if os.path.exists(self.fifo):
            os.remove(self.fifo)
        os.mkfifo(self.fifo)
        reader = os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        try:
            fcntl.fcntl(reader, self.F_SETPIPE_SZ, 4096)
        except OSError:
            pass
        return reader

    def wait_until_full(self, reader, ended):
        """Full once nothing more comes for a while (a write that does not
        fit whole waits with the pipe not quite full); then a write that no
        longer fits is under way."""
        deadline = time.monotonic() + 10
        queued, since = 0, time.monotonic()
        while queued == 0 or time.monotonic() - since < 0.3:
            now = struct.unpack("i", fcntl.ioctl(reader, termios.FIONREAD, b"\0\0\0\0"))[0]
            if now != queued:
                queued, since = now, time.monotonic()
            self.assertFalse(ended(), "plk play ended before the pipe filled")
            self.assertLess(time.monotonic(), deadline, "nothing came into the pipe")
            time.sleep(0.02)
        time.sleep(0.3)

    def start_stalled(self):
        """plk play once the pipe is full, so that it is blocked in ALSA."""
        reader = self.open_stalled_fifo()
        player = subprocess.Popen([PLK, "play", "--no-ui", "--device", "stalled", "--loops", "0", self.fixtures.short],
                                  env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: player.poll() is None and player.kill())
        self.wait_until_full(reader, lambda: player.poll() is not None)
        return player

    def test_each_stop_signal_ends_the_play(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(signal_number).name):
                player = self.start_stalled()
                player.send_signal(signal_number)
                # A hang guard: the player ends within a second when it works.
                _, errors = player.communicate(timeout=10)
                self.assertEqual(player.returncode, 128 + signal_number, errors.decode())

    def test_a_device_that_takes_nothing_for_3_s_ends_the_play(self):
        player = self.start_stalled()
        _, errors = player.communicate(timeout=30)
        self.assertEqual(player.returncode, 1)
        self.assertIn("plk play: the sound device stopped taking samples", errors.decode())

    def test_the_full_screen_is_put_back_after_a_stall(self):
        reader = self.open_stalled_fifo()
        pane = Pane(self.directory, self.env, ["--device", "stalled", "--loops", "0", self.fixtures.short])
        self.addCleanup(pane.close)
        self.wait_until_full(reader, lambda: os.path.exists(pane.status))
        status = pane.exit_status(timeout=30)
        self.assertEqual(status["exit"], 1)
        self.assertEqual(status["stty_after"], status["stty_before"], "the terminal's settings changed")
        self.assertEqual(pane.display("alternate_on"), "0", "still in the full-screen buffer")
        self.assertEqual(pane.display("cursor_flag"), "1", "the cursor is hidden")
        self.assertIn("plk play: the sound device stopped taking samples", pane.screen())
        pane.release()


class Pane:
    """plk play in a tmux pane of its own server."""

    count = itertools.count()

    def __init__(self, directory, env, args, width=80, height=24, terminal_env=None):
        self.directory = directory
        # A server of its own per pane: one being killed may still hold
        # the last one's socket.
        self.socket = "plk-play-test-%d-%d" % (os.getpid(), next(Pane.count))
        self.status = os.path.join(directory, "status.json")
        for stale in (self.status, self.status + ".done", os.path.join(directory, "paced.raw")):
            if os.path.exists(stale):
                os.remove(stale)
        conf = os.path.join(directory, "tmux.conf")
        with open(conf, "w") as out:
            # The pane stays after the program ends, to be looked at.
            out.write("set -g remain-on-exit on\nset -g status off\n")
        command = [sys.executable, os.path.join(HERE, "terminal_run.py"), self.status,
                   json.dumps(dict({"ALSA_CONFIG_PATH": env["ALSA_CONFIG_PATH"]}, **(terminal_env or {}))),
                   PLK, "play"] + list(args)
        self.tmux("-f", conf, "new-session", "-d", "-x", str(width), "-y", str(height),
                  " ".join("'%s'" % part.replace("'", "'\\''") for part in command))

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket] + list(args), capture_output=True, text=True, timeout=10)
        if result.returncode != 0:
            raise AssertionError("tmux %s: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def screen(self, attributes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if attributes else []))

    def lines(self):
        return self.screen().split("\n")

    # Generous: a sanitized build on a loaded two-core machine starts slowly,
    # and the wait ends as soon as the screen shows what it waits for.
    def wait_for(self, predicate, what, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if predicate(screen):
                return screen
            time.sleep(0.05)
        raise AssertionError("the screen never showed %s; it shows:\n%s" % (what, self.screen()))

    def exit_status(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.status):
                with open(self.status) as status:
                    return json.load(status)
            time.sleep(0.05)
        raise AssertionError("plk play did not end; the screen shows:\n%s" % self.screen())

    def display(self, name):
        return self.tmux("display-message", "-p", "#{%s}" % name).strip()

    def release(self):
        """Lets terminal_run.py end, after the terminal has been looked at."""
        with open(self.status + ".done", "w"):
            pass

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True, timeout=10)


class TerminalPlayer(unittest.TestCase):
    """The screen and the keys, in tmux, in real time."""

    @classmethod
    def setUpClass(cls):
        cls.directory = T.class_folder(cls, "plk-play-tty-")
        cls.fixtures = Fixtures(cls.directory)
        cls.env = dict(os.environ, ALSA_CONFIG_PATH=write_alsa_config(cls.directory))
        cls.paced = os.path.join(cls.directory, "paced.raw")

    def start(self, *args, width=80, height=24, terminal_env=None):
        pane = Pane(self.directory, self.env, ["--device", "paced"] + list(args), width, height, terminal_env)
        self.addCleanup(pane.close)
        return pane

    def heard(self):
        if not os.path.exists(self.paced):
            return b""
        with open(self.paced, "rb") as paced:
            return paced.read()

    def wait_until_silent(self):
        """The sink's file once it has stopped growing (the player paused)."""
        size, since = -1, time.monotonic()
        while time.monotonic() - since < 0.3:
            now = len(self.heard())
            if now != size:
                size, since = now, time.monotonic()
            time.sleep(0.02)
        return self.heard()

    def assert_terminal_restored(self, pane, status, code=0):
        self.assertEqual(status["exit"], code)
        self.assertEqual(status["stty_after"], status["stty_before"], "the terminal's settings changed")
        self.assertEqual(pane.display("alternate_on"), "0", "still in the full-screen buffer")
        self.assertEqual(pane.display("cursor_flag"), "1", "the cursor is hidden")
        pane.release()

    def test_screen_follows_keys_and_sound(self):
        f = self.fixtures
        pane = self.start("--loops", "0", "--mute", "Drums", f.short)
        pane.wait_for(lambda s: "playing" in s and "Drums (muted)" in s, "the song playing with Drums muted")
        time.sleep(0.5)
        pane.keys("2")
        time.sleep(0.4)
        pane.keys("Space")
        pane.wait_for(lambda s: "paused" in s, "paused")
        heard = self.wait_until_silent()
        screen = pane.screen(attributes=True)
        lines = pane.lines()

        # The status: the time heard, the pass, the muted channels. The
        # test's device holds back up to one buffer (50 ms) in the file
        # plugin that the sink has not received; the player counts it as
        # heard, as a card would have played it.
        samples = len(heard) // 2
        status = lines[1]
        self.assertIn("plk play  short.plk", lines[0])
        shown = re.match(r"paused  (\d+):(\d\d)\.(\d\d\d) \(a pass 0:00\.640\)  pass (\d+), looping  muted B Drums$",
                         status)
        self.assertTrue(shown, status)
        shown_ms = int(shown.group(1)) * 60000 + int(shown.group(2)) * 1000 + int(shown.group(3))
        self.assertLessEqual(samples * 1000 // SAMPLE_RATE, shown_ms)
        self.assertLessEqual(shown_ms, (samples + DEVICE_BUFFER_SAMPLES) * 1000 // SAMPLE_RATE)
        # The sample the screen says is heard, to within its millisecond.
        position = shown_ms * SAMPLE_RATE // 1000
        last_heard = [position - 1, position + SAMPLE_RATE // 1000]
        self.assertIn(int(shown.group(4)), [p // SHORT_PASS_SAMPLES + 1 for p in last_heard])
        self.assertIn("| B (muted)", lines[3])
        # Exactly one row in reverse video: the row of the last sample heard.
        highlighted = [text for text, attributes in styled_lines(screen) if attributes and "reverse" in attributes[0]]
        self.assertEqual(len(highlighted), 1, screen)
        row = int(re.match(r"(\d\d) \|", highlighted[0]).group(1))
        self.assertIn(row, [p % SHORT_PASS_SAMPLES // SHORT_ROW_SAMPLES for p in last_heard])
        # The rows around it, in plk dump's notation, muted cells dimmed.
        dump = run_plk("dump", f.short).stdout.decode()
        dump_row = [line for line in dump.splitlines() if line.startswith("%02d |" % row)][0]
        self.assertIn(dump_row, lines)
        for text, attributes in styled_lines(screen):
            if re.match(r"\d\d \| ", text) and text not in highlighted:
                dimmed = {c for c in range(len(text)) if "dim" in attributes[c]}
                self.assertEqual(dimmed, set(range(24, 40)) | set(range(62, 78)), text)
        self.assertTrue(all(len(line) <= 80 for line in lines))

        pane.keys("Space")
        for key in ("Right", "Up", "Down", "Left"):
            time.sleep(0.4)
            pane.keys(key)
        time.sleep(0.4)
        pane.keys("q")
        self.assert_terminal_restored(pane, pane.exit_status())

        heard = self.heard()
        plenty = str(len(heard) // 2 + 2 * SEEK_SAMPLES + SHORT_PASS_SAMPLES)
        drums_muted = f.render(f.short, "--samples", plenty, "--mute", "Drums")
        b_too = f.render(f.short, "--samples", plenty, "--mute", "B,Drums")
        cuts = follow(heard, drums_muted, [
            {"source": b_too},                                # 2: B muted from a tick on
            {"source": b_too, "jump": SEEK_SAMPLES},          # right: 5 s on, exactly
            {"source": b_too, "jump": SHORT_PASS_SAMPLES},    # up: the same place a pass on
            {"source": b_too, "jump": -SHORT_PASS_SAMPLES},   # down: a pass back
            {"source": b_too, "jump": -SEEK_SAMPLES},         # left: 5 s back
        ])
        self.assertEqual(cuts[0] % SAMPLES_PER_TICK, 0, "a mute starts on a tick")
        self.assertEqual(sorted(cuts), cuts)

    def test_seek_keys_in_a_burst_add_up(self):
        # Each key of a burst moves on from the target of the one before,
        # which the device has not played yet: six rights are 30 s, three
        # ups three passes.
        f = self.fixtures
        pane = self.start("--loops", "0", f.short)
        pane.wait_for(lambda s: "playing" in s, "the song playing")
        time.sleep(0.4)
        pane.keys(*["Right"] * 6)
        time.sleep(0.5)
        pane.keys(*["Up"] * 3)
        time.sleep(0.5)
        pane.keys(*["Left"] * 2)
        time.sleep(0.5)
        pane.keys("q")
        self.assert_terminal_restored(pane, pane.exit_status())
        heard = self.heard()
        render = f.render(f.short, "--samples", str(len(heard) // 2 + 6 * SEEK_SAMPLES + 3 * SHORT_PASS_SAMPLES))
        follow(heard, render, [
            {"source": render, "jump": 6 * SEEK_SAMPLES},
            {"source": render, "jump": 3 * SHORT_PASS_SAMPLES},
            {"source": render, "jump": -2 * SEEK_SAMPLES},
        ])

    def test_next_and_previous_song(self):
        f = self.fixtures
        pane = self.start("--loops", "0", f.short, f.demo)
        pane.wait_for(lambda s: "short.plk  (1 of 2)" in s, "the first song")
        time.sleep(0.3)
        pane.keys("n")
        pane.wait_for(lambda s: "demo.plk  (2 of 2)" in s, "the second song")
        time.sleep(0.3)
        pane.keys("p")
        pane.wait_for(lambda s: "short.plk  (1 of 2)" in s, "the first song again")
        time.sleep(0.3)
        pane.keys("q")
        self.assert_terminal_restored(pane, pane.exit_status())
        follow(self.heard(), f.render(f.short, "--samples", "441000"), [
            {"source": f.render(f.demo, "--samples", "441000"), "at": 0},
            {"source": f.render(f.short, "--samples", "441000"), "at": 0},
        ])

    def test_small_terminal_shows_the_status_line_then_adapts(self):
        pane = self.start("--loops", "0", self.fixtures.short, width=40, height=10)
        screen = pane.wait_for(lambda s: "playing" in s, "the status line")
        filled = [line for line in screen.split("\n") if line.strip()]
        self.assertEqual(len(filled), 1, screen)
        self.assertTrue(filled[0].startswith("short.plk  playing"), screen)
        pane.tmux("resize-window", "-x", "80", "-y", "24")
        pane.wait_for(lambda s: "| Drums" in s and re.search(r"^\d\d \| ", s, re.M), "the pattern after the resize")
        pane.keys("h")
        pane.wait_for(lambda s: "Keys:" in s and "pause / resume" in s, "the keys")
        pane.keys("h")
        pane.wait_for(lambda s: "Keys:" not in s and re.search(r"^\d\d \| ", s, re.M), "the pattern again")
        pane.keys("q")
        self.assert_terminal_restored(pane, pane.exit_status())

    def test_a_terminal_ncurses_does_not_know_gets_the_status_line(self):
        # TERM unset or unknown: no full screen, and the terminal library
        # is left with nothing allocated (a leak check would fail the run).
        for name, terminal in (("TERM unset", None), ("TERM unknown", "no-such-terminal-type")):
            with self.subTest(name):
                pane = self.start("--loops", "0", self.fixtures.short, terminal_env={"TERM": terminal})
                pane.wait_for(lambda s: "short.plk  playing" in s, "the status line")
                pane.keys("q")
                status = pane.exit_status()
                self.assertNotIn("LeakSanitizer", pane.screen())
                self.assert_terminal_restored(pane, status)
                pane.close()

    def test_no_ui_is_one_status_line(self):
        # Narrower than the whole line: it is cut, never wrapped.
        pane = self.start("--no-ui", "--mute", "Bass", "--loops", "0", self.fixtures.short, width=60)
        pane.wait_for(lambda s: "short.plk  playing" in s, "the status line")
        pane.keys("Space")
        screen = pane.wait_for(lambda s: "paused" in s, "paused")
        filled = [line for line in screen.split("\n") if line.strip()]
        self.assertEqual(len(filled), 1, screen)
        self.assertIn("pass", filled[0])
        self.assertLess(len(filled[0].rstrip()), 60)
        pane.keys("Space")
        pane.wait_for(lambda s: "playing" in s, "playing again")
        pane.keys("q")
        self.assert_terminal_restored(pane, pane.exit_status())

    def test_play_once_and_loop(self):
        # The demo's passes last 7.7 s, so that each key lands in the pass it
        # is meant for even while a loaded machine holds this test up for
        # seconds (a shorter song could end before the first key).
        f = self.fixtures
        pane = self.start("--loops", "1", f.demo)
        pane.wait_for(lambda s: "pass 1 of 1" in s, "one pass to play")
        pane.keys("o")
        # Past the end that --loops set.
        pane.wait_for(lambda s: "pass 2, looping" in s, "the second pass, looping")
        pane.keys("o")
        screen = pane.wait_for(lambda s: re.search(r"pass \d+ of \d+", s), "the pass that ends the song")
        passes = int(re.search(r"pass \d+ of (\d+)", screen).group(1))
        self.assertGreaterEqual(passes, 2)
        self.assert_terminal_restored(pane, pane.exit_status(timeout=20))
        self.assertTrue(self.heard() == f.render(f.demo, "--loops", str(passes)),
                        "the song did not end with pass %d" % passes)

    def test_ctrl_c_stops_and_restores_the_terminal(self):
        pane = self.start("--loops", "0", self.fixtures.short)
        pane.wait_for(lambda s: "playing" in s, "the song playing")
        pane.keys("C-c")
        self.assert_terminal_restored(pane, pane.exit_status(), code=130)

    def test_song_plays_to_its_end_and_the_program_ends(self):
        f = self.fixtures
        pane = self.start("--loops", "2", f.short)
        status = pane.exit_status(timeout=10)
        self.assert_terminal_restored(pane, status)
        self.assertTrue(self.heard() == f.render(f.short, "--loops", "2"), "the paced capture is not the render")


if __name__ == "__main__":
    PLK = os.path.abspath(sys.argv[1])
    SOURCE_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
