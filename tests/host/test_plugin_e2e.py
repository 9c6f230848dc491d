#!/usr/bin/env python3
"""End-to-end tests of in_plk.dll, loaded and driven by plkhost under Wine,
and of the release package as a user takes it.

Each case is one ctest test: test_plugin_e2e.py [paths...] CASE, CASE one
of the test names below without its "test_" (other unittest arguments may
follow). Songs are made with the project's own packer (plk pack); the
reference sound is what plk render makes of the same file.
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

SAMPLES_PER_TICK = T.SAMPLES_PER_TICK
BLOCK = 576
# Generous bound on a Stop: it only catches hangs, it measures nothing.
STOP_BOUND_MS = 2000
PREFIX = "plonkbox 2 song - "

# Speed 2, notes on every channel, a vibrato, a volume slide and all three
# drums; "D" on row 14 ends the pattern after 15 rows: 26460 samples, not a
# whole number of 576-sample blocks.
SHORT_SONG = """\
00 | Z  00 C0 F  02 | Q  01 80 .  .. | Z  00 FF .  .. | Z  .. .. .  ..
04 | E  03 A0 .  .. | .  .. .. .  .. | .  .. .. .  .. | B  .. .. .  ..
08 | T  05 FF 4  34 | W  02 60 .  .. | Q  05 FF .  .. | Q  .. .. .  ..
12 | .  .. .. A  0F | .  .. .. .  .. | .  .. .. .  .. | Z  .. .. .  ..
14 | .  .. .. D  00 | .  .. .. .  .. | .  .. .. .  .. | .  .. .. .  ..
"""
SHORT_SONG_SAMPLES = 15 * 2 * SAMPLES_PER_TICK

# Speed 1 and eight rows: 7056 samples, so a loop is short.
TINY_SONG = """\
00 | Z  05 FF F  01 | .  .. .. .  .. | .  .. .. .  .. | Z  .. .. .  ..
07 | .  .. .. D  00 | .  .. .. .  .. | .  .. .. .  .. | .  .. .. .  ..
"""


check = T.require


class Harness:
    def __init__(self, args, case):
        self.args = args
        self.work = os.path.join(args.work, case)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    windows_path = staticmethod(T.windows_path)

    def run(self, command, expect_status=0):
        print("$ " + " ".join(command), flush=True)
        done = subprocess.run(command, capture_output=True, text=True, timeout=240, env=T.wine_environment())
        if done.stderr.strip():
            print(done.stderr.rstrip())
        if expect_status is not None and done.returncode != expect_status:
            print(done.stdout)
            raise AssertionError("%s exited with %d, expected %d" % (command[0], done.returncode, expect_status))
        return done

    def plk(self, *arguments):
        tool = self.args.plk
        if tool.lower().endswith(".exe"):
            return self.run(T.wine_command(self.args.wine, tool, *arguments))
        return self.run([tool] + list(arguments))

    def host(self, command, *arguments, expect_status=0):
        done = self.run([self.args.wine, self.args.plkhost, self.windows_path(self.args.dll), command]
                        + list(arguments), expect_status)
        return parse_report(done.stdout), done

    def pack(self, name, text):
        source = self.path(name + ".txt")
        with open(source, "w") as f:
            f.write(text)
        song = self.path(name + ".plk")
        self.plk("pack", source, "-o", song)
        return song

    def render(self, song, *options):
        out = self.path("render.wav")
        self.plk("render", song, out, *options)
        return T.wav_samples(out)

    def play(self, song, *options):
        out = self.path("played.wav")
        report, _ = self.host("play", self.windows_path(song), self.windows_path(out), *options)
        return report, T.wav_samples(out)

    def session(self, lines, *options):
        script = self.path("session.txt")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        out = self.path("session.wav")
        report, _ = self.host("session", self.windows_path(script), "--wav", self.windows_path(out), *options)
        return report, T.wav_samples(out)

    def ini_dir(self):
        directory = self.path("player")
        os.makedirs(directory, exist_ok=True)
        return directory

    def ini_file(self, directory):
        return os.path.join(directory, "Plugins", "plugin.ini")


def unescape(value):
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"n": "\n", "r": "\r", "\\": "\\"}.get(value[i + 1], value[i + 1]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


class Report:
    """The key=value lines of plkhost, in order; a key may repeat."""

    def __init__(self, pairs):
        self.pairs = pairs

    def all(self, key):
        return [v for k, v in self.pairs if k == key]

    def __getitem__(self, key):
        values = self.all(key)
        if not values:
            raise AssertionError("plkhost reported no %s" % key)
        return values[-1]

    def get(self, key, default=None):
        values = self.all(key)
        return values[-1] if values else default

    def int(self, key):
        return int(self[key])

    def message_boxes(self):
        return [(self["message_box_%d_caption" % n], self["message_box_%d_text" % n],
                 self["message_box_%d_owner" % n]) for n in range(1, self.int("message_boxes") + 1)]


def parse_report(stdout):
    pairs = []
    for line in stdout.splitlines():
        key, sep, value = line.partition("=")
        if sep and re.fullmatch(r"[a-z0-9_]+", key):
            pairs.append((key, unescape(value)))
    return Report(pairs)


def whole_blocks(samples):
    return int(math.ceil(samples / BLOCK)) * BLOCK


def compare_samples(played, expected, what):
    """Exact, except one unit where the two platforms' math libraries round
    a pow, fmod or sin result differently; such places are counted."""
    check(len(played) == len(expected), "%s: %d samples played, %d expected" % (what, len(played), len(expected)))
    off_by_one = 0
    for i, (a, b) in enumerate(zip(played, expected)):
        if a != b:
            check(abs(a - b) == 1, "%s: sample %d is %d, expected %d" % (what, i, a, b))
            off_by_one += 1
    print("%s: %d samples compared, %d differ by one unit (math library rounding)" % (
        what, len(expected), off_by_one))


def check_clean_end(report):
    """The decode thread ended with 0 and the output saw a well-formed run."""
    check(report.int("thread_seen") == 1, "no decode thread wrote")
    check(report.int("thread_ended") == 1, "the decode thread is still running")
    check(report.int("thread_exit_code") == 0, "the decode thread returned %s" % report["thread_exit_code"])
    check(report.int("writer_threads") == 1, "blocks came from more than one thread")
    check(report.int("overflowing_writes") == 0, "a write was longer than CanWrite allowed")
    check(report.int("writes_while_closed") == 0, "a write came after Close")
    check(report.int("pcm_bad_arguments") == 0 and report.int("dsp_bad_arguments") == 0,
          "the visualisation or DSP got unexpected arguments")
    check(report.int("unexpected_service_calls") == 0, "a service the plug-in never uses was called")
    check(report["open_arguments"] == "44100,1,16,-1,-1", "Open(%s)" % report["open_arguments"])
    check(report["set_info"] == "0,44,1,1", "SetInfo(%s)" % report["set_info"])
    check(report["sa_init"] == "500,44100", "SAVSAInit(%s) for a 500 ms output" % report["sa_init"])
    check(report["vsa_set_info"] == "44100,1", "VSASetInfo(%s)" % report["vsa_set_info"])
    check(report["output_volume"] == "-666", "SetVolume(%s)" % report["output_volume"])
    check(report.int("stop_ms") < STOP_BOUND_MS, "Stop took %s ms" % report["stop_ms"])


def check_play_once_run(h, report, played, song, reference_samples, what):
    """One whole pattern, then the rest of the last block; one end-of-file."""
    check(report["stopped_by"] == "eof", "the song did not end (%s)" % report["stopped_by"])
    check(report.int("eof_messages") == 1, "%s end-of-file messages" % report["eof_messages"])
    check(report.int("thread_ended_before_stop") == 1, "the thread did not end after posting end-of-file")
    check_clean_end(report)
    total = whole_blocks(reference_samples)
    check(report["write_sizes"] == "1152:%d" % (total // BLOCK), "writes %s" % report["write_sizes"])
    check(report.int("sa_pcm_calls") == total // BLOCK == report.int("vsa_pcm_calls"), "visualisation calls")
    check(report.int("close_calls") >= 1 and report.int("sa_deinit_calls") >= 1, "Stop closed nothing")
    compare_samples(played, h.render(song, "--samples", str(total)), what)


# ---- cases ---------------------------------------------------------------

def play_once_matches_render(h):
    song = h.pack("short", SHORT_SONG)
    once = h.render(song, "--loops", "1")
    check(len(once) == SHORT_SONG_SAMPLES, "plk render gave %d samples for one pass" % len(once))
    report, played = h.play(song, "--play-once", "1")
    check_play_once_run(h, report, played, song, len(once), "play-once song")
    compare_samples(played[:len(once)], once, "the pattern itself")


def demo_song_matches_render(h):
    song = h.args.demo
    once = h.render(song, "--loops", "1")
    report, played = h.play(song, "--play-once", "1")
    check_play_once_run(h, report, played, song, len(once), "demo song")


def looping_plays_until_stop(h):
    song = h.pack("tiny", TINY_SONG)
    report, played = h.play(song, "--rate", "20", "--stop-after", "1.5")
    check(report["stopped_by"] == "time", "a looping song ended (%s)" % report["stopped_by"])
    check(report.int("eof_messages") == 0, "a looping song posted end-of-file")
    check_clean_end(report)
    loops = len(played) / 7056
    print("looped %.1f times" % loops)
    check(loops > 3, "only %.1f passes of the pattern before Stop" % loops)
    check(len(played) % BLOCK == 0, "a partial block was written")
    compare_samples(played, h.render(song, "--samples", str(len(played))), "looping song")


def stop_while_draining_posts_nothing(h):
    song = h.pack("short", SHORT_SONG)
    # The whole song fits the 3-second output buffer at once and then plays
    # out in real time: Stop comes while the thread waits for the drain.
    report, played = h.play(song, "--play-once", "1", "--rate", "1", "--buffer-ms", "3000", "--stop-after", "0.3")
    check(report["stopped_by"] == "time", "the song ended before Stop (%s)" % report["stopped_by"])
    check(report.int("output_held_audio_at_stop") == 1, "the output had drained before Stop")
    check(len(played) == whole_blocks(SHORT_SONG_SAMPLES), "the song was not written whole before Stop")
    check(report.int("eof_messages") == 0, "Stop while draining let end-of-file through")
    check(report.int("thread_ended") == 1, "the decode thread is still running")
    print("stop_ms while draining: %s" % report["stop_ms"])
    check(report.int("stop_ms") < STOP_BOUND_MS, "Stop took %s ms" % report["stop_ms"])


def stop_returns_in_every_state(h):
    song = h.windows_path(h.pack("short", SHORT_SONG))
    missing = h.windows_path(h.path("missing.plk"))
    states = [
        ("never played", ["stop"], []),
        ("rendering flat out", ["play " + song, "wait 100", "stop"], ["--rate", "0"]),
        ("waiting for room", ["play " + song, "wait 300", "stop"], ["--rate", "1"]),
        ("paused", ["play " + song, "wait 200", "pause", "wait 200", "stop"], ["--rate", "1"]),
        ("draining", ["config-ok 300=1", "play " + song, "wait 200", "stop"], ["--rate", "1", "--buffer-ms", "3000"]),
        ("after end-of-file", ["config-ok 300=1", "play " + song, "wait-eof 20000", "stop"], []),
        ("after a failed load", ["play " + missing, "stop"], []),
        ("after a refused open", ["play " + song, "stop"], ["--fail-open"]),
        ("twice", ["play " + song, "wait 100", "stop", "stop"], ["--rate", "1"]),
    ]
    for name, lines, options in states:
        report, _ = h.session(lines, *options)
        durations = [int(ms) for ms in report.all("stop_ms")]
        print("Stop %s: %s ms" % (name, ", ".join(map(str, durations))))
        check(durations and max(durations) < STOP_BOUND_MS, "Stop %s took %s ms" % (name, durations))
        check(report.int("writes_while_closed") == 0, "a write after Close (%s)" % name)


def pause_and_is_paused(h):
    song = h.windows_path(h.pack("short", SHORT_SONG))
    report, _ = h.session([
        "is-paused", "play " + song, "wait 300", "pause", "is-paused", "wait 200", "stats", "wait 300", "stats",
        "unpause", "is-paused", "wait 300", "stats", "pause", "stop", "is-paused", "play " + song, "is-paused",
        "stop"], "--rate", "1")
    check(report.all("is_paused") == ["0", "1", "0", "1", "0"], "IsPaused gave %s" % report.all("is_paused"))
    written = [int(re.search(r"bytes_written:(\d+)", s).group(1)) for s in report.all("stats")]
    check(written[0] == written[1], "the output took %d bytes while paused" % (written[1] - written[0]))
    check(written[2] > written[1], "nothing was written after UnPause")
    check(report.int("output_pause_calls") == 3, "%s output Pause calls" % report["output_pause_calls"])
    # A Play whose output refuses to open still clears the pause.
    report, _ = h.session(["pause", "is-paused", "play " + song, "is-paused"], "--fail-open")
    check(report.all("is_paused") == ["1", "0"], "after a refused open IsPaused gave %s" % report.all("is_paused"))


def dsp_doubles_the_block(h):
    song = h.pack("short", SHORT_SONG)
    report, played = h.play(song, "--play-once", "1", "--dsp")
    total = whole_blocks(SHORT_SONG_SAMPLES)
    check(report.int("eof_messages") == 1, "%s end-of-file messages" % report["eof_messages"])
    check_clean_end(report)
    check(report["write_sizes"] == "2304:%d" % (total // BLOCK), "writes %s with the DSP" % report["write_sizes"])
    check(report.int("dsp_active_calls") >= total // BLOCK, "dsp_isactive was not asked before each block")
    expected = h.render(song, "--samples", str(total))
    doubled = [sample for sample in expected for _ in range(2)]
    compare_samples(played, doubled, "doubled by the DSP")


def output_that_fails_to_open(h):
    song = h.pack("short", SHORT_SONG)
    report, played = h.play(song, "--fail-open")
    check(report.int("play_result") == 1, "Play returned %s" % report["play_result"])
    check(report.int("open_calls") == 1, "Open was called %s times" % report["open_calls"])
    check(report.int("thread_seen") == 0 and report.int("blocks") == 0, "something was rendered")
    check(report.int("sa_init_calls") == 0 and report["set_info"] == "none", "the visualisation was set up")
    check(report.int("message_boxes") == 0, "a refused open showed a message")
    check(len(played) == 0, "samples were written")


def missing_song_file(h):
    report, _ = h.play(h.path("no such song.plk"))
    check(report.int("play_result") == 1, "Play returned %s" % report["play_result"])
    check(report.message_boxes() == [("in_plk", "couldn't load file", "none")], report.message_boxes())
    check(report.int("open_calls") == 0 and report.int("thread_seen") == 0, "the output was opened")


def config(h, directory, *options, expect_status=0):
    arguments = (["--ini-dir", h.windows_path(directory)] if directory else []) + list(options)
    report, _ = h.host("config", *arguments, expect_status=expect_status)
    check(report.int("dialog_found") == 1, "the configuration dialog did not open")
    return report


def states(report, prefix):
    return {int(k[len(prefix):]): int(v) for k, v in report.pairs if k.startswith(prefix)}


def ini_text(h, directory):
    with open(h.ini_file(directory)) as f:
        return f.read()


def play_once_setting_file(h):
    directory = h.ini_dir()
    check(not os.path.exists(os.path.join(directory, "Plugins")), "stale settings")
    report = config(h, directory)
    check(states(report, "before_")[301] == 1, "without a settings file the song loops")
    check(os.path.isdir(os.path.join(directory, "Plugins")), "Init did not create the Plugins folder")
    report = config(h, directory, "--set", "300=1,400=1,403=1", "--ok")
    check(report.all("ini_line") == ["[in_plk]", "play_once=1"], report.all("ini_line"))
    check(states(report, "after_") == {400: 1, 401: 0, 402: 0, 403: 1, 300: 1, 301: 0}, states(report, "after_"))
    # A new player process: play-once read back at Init, the mute flags clear.
    report = config(h, directory, "--cancel")
    check(states(report, "before_") == {400: 0, 401: 0, 402: 0, 403: 0, 300: 1, 301: 0}, states(report, "before_"))
    report = config(h, directory, "--set", "301=1,402=1", "--cancel")
    check(states(report, "after_")[300] == 1 and states(report, "after_")[402] == 0, "Cancel changed the settings")
    report = config(h, directory, "--set", "301=1", "--close")
    check(states(report, "after_")[300] == 1, "the close box changed the settings")
    check(ini_text(h, directory).split() == ["[in_plk]", "play_once=1"], "Cancel wrote the file")
    report = config(h, directory, "--set", "301=1", "--ok")
    check(report.all("ini_line") == ["[in_plk]", "play_once=0"], report.all("ini_line"))
    # OK writes the key even when nothing changed.
    os.remove(h.ini_file(directory))
    report = config(h, directory, "--ok")
    check(report.all("ini_line") == ["[in_plk]", "play_once=0"], report.all("ini_line"))
    # A stored 2 counts as play-once and is written back as 1.
    with open(h.ini_file(directory), "w") as f:
        f.write("[in_plk]\r\nplay_once=2\r\n")
    report = config(h, directory, "--ok")
    check(states(report, "before_")[300] == 1, "a stored 2 did not count as play-once")
    check(report.all("ini_line") == ["[in_plk]", "play_once=1"], report.all("ini_line"))


def settings_without_main_window(h):
    directory = h.ini_dir()
    os.makedirs(os.path.join(directory, "Plugins"))
    with open(h.ini_file(directory), "w") as f:
        f.write("[in_plk]\r\nplay_once=1\r\n")
    # No valid main window: nothing read, nothing written, memory still set.
    report = config(h, directory, "--no-main-window", "--set", "402=1", "--ok")
    check(states(report, "before_")[301] == 1, "the file was read without a main window")
    check(states(report, "after_")[402] == 1, "OK did not set the flags in memory")
    check(report.all("ini_line") == ["[in_plk]", "play_once=1"], "the file was written without a main window")
    # A main window that names no directory (answers 1): nothing either.
    report = config(h, None, "--set", "300=1", "--ok")
    check(states(report, "before_")[301] == 1 and states(report, "after_")[300] == 1, "settings without a directory")


def stored_value_1234_reads_as_123(h):
    directory = h.ini_dir()
    os.makedirs(os.path.join(directory, "Plugins"))
    with open(h.ini_file(directory), "w") as f:
        f.write("[in_plk]\r\nplay_once=1234\r\n")
    report = config(h, directory, "--cancel")
    check(states(report, "before_")[300] == 1, "a stored 1234 did not count as play-once")
    # 123 is non-zero: the song ends at the end of its pattern.
    song = h.pack("short", SHORT_SONG)
    report, played = h.play(song, "--ini-dir", h.windows_path(directory))
    check(report["stopped_by"] == "eof" and report.int("eof_messages") == 1, "the song did not end")
    check(len(played) == whole_blocks(SHORT_SONG_SAMPLES), "%d samples" % len(played))


def mute_flags(h):
    song = h.pack("short", SHORT_SONG)
    total = str(whole_blocks(SHORT_SONG_SAMPLES))
    for channels in ["A", "Bass,Drums", "A,B,Bass"]:
        report, played = h.play(song, "--play-once", "1", "--mute", channels)
        check(report.int("eof_messages") == 1, "%s end-of-file messages" % report["eof_messages"])
        compare_samples(played, h.render(song, "--samples", total, "--mute", channels), "muted " + channels)


def mute_during_playback(h):
    song = h.windows_path(h.pack("short", SHORT_SONG))
    # While the output is paused the thread waits for room between blocks,
    # so the change lands exactly at a block boundary.
    report, played = h.session([
        "play " + song, "wait 300", "pause", "wait 200", "stats", "config-ok 400=1,401=1,402=1,403=1",
        "unpause", "wait 300", "stop"], "--rate", "1")
    boundary = int(re.search(r"bytes_written:(\d+)", report["stats"]).group(1)) // 2
    check(boundary % BLOCK == 0 and 0 < boundary < len(played), "block boundary %d of %d" % (boundary, len(played)))
    check(any(played[:boundary]), "silence before the mute")
    check(not any(played[boundary:]), "sound after muting every channel")
    print("muted from sample %d of %d" % (boundary, len(played)))


def titles(h):
    report, _ = h.host("title", "--play", "C:\\music\\demo.plk", "", "C:\\a.plk\\tune.plk", "C:\\x.plk.bak",
                       "C:\\music\\DEMO.PLK", "C:\\dir\\tune", "bare")
    check(report.all("title") == [
        PREFIX + "demo.plk",
        PREFIX + "a.plk\\tune.plk",
        PREFIX + "x.plk.bak",
        PREFIX + "DEMO.PLK",
        PREFIX + "tune",
        PREFIX + "bare"], report.all("title"))
    check(set(report.all("length")) == {"-1000"}, "lengths %s" % report.all("length"))
    check(set(report.all("title_overrun")) == {"0"}, "a title ran past the buffer")
    # The failed Play showed its message and still replaced the last name.
    check(report.message_boxes() == [("in_plk", "couldn't load file", "none")], report.message_boxes())
    report, _ = h.host("title", "--no-title-buffer", "C:\\x.plk")
    check(report.all("length") == ["-1000"] and not report.all("title"), "without a title buffer")
    report, _ = h.host("title", "--null-path", "--play", "C:\\songs\\" + "d" * 300 + ".plk")
    check(report["title"] == PREFIX + "d" * 250, "a long last file name: %s" % report["title"][:40])
    long_name = "C:\\" + "n" * 3000 + ".plk"
    report, _ = h.host("title", long_name)
    check(report.int("title_bytes") == 2047 and report.int("title_overrun") == 0, "a title longer than the buffer")


def about_box(h):
    report, _ = h.host("about")
    boxes = report.message_boxes()
    check(len(boxes) == 1, boxes)
    caption, text, owner = boxes[0]
    check(caption == "About in_plk", caption)
    check("Plonkbox 2 Plugin v1.2 (x86)" in text and "the in_plk authors" in text, text)
    check(owner == "main", "owned by %s" % owner)


DIALOG_CONTROLS = [
    # id, style type, text, rect, tab stop (None: the checked radio button)
    (1, 0x1, "OK", "120,7,50,14", True),
    (2, 0x0, "Cancel", "120,24,50,14", True),
    (400, 0x3, "A", "11,78,45,8", True),
    (401, 0x3, "B", "11,91,45,8", True),
    (402, 0x3, "Bass", "11,104,45,8", True),
    (403, 0x3, "Drums", "11,117,45,8", True),
    (-1, 0x7, "Mute", "7,65,65,74", False),
    (-1, 0x7, "Looping", "7,7,90,49", False),
    (300, 0x9, "Play Once", "15,20,63,13", None),
    (301, 0x9, "Loop Indefinitely", "15,34,69,11", None),
]
WS_POPUP, WS_VISIBLE, WS_CHILD = 0x80000000, 0x10000000, 0x40000000
WS_CAPTION, WS_SYSMENU, WS_GROUP, WS_TABSTOP = 0x00C00000, 0x00080000, 0x00020000, 0x00010000
DS_MODALFRAME = 0x80


def dialog_template(h):
    report, _ = h.host("dialog-info")
    check(report.int("dialog_resource_en_us") == 1, "no English (United States) dialog resource")
    check(report["dialog_caption"] == "PLK Config", report["dialog_caption"])
    style = int(report["dialog_style"], 16)
    wanted = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE
    check(style & wanted == wanted, "dialog style %s" % report["dialog_style"])
    check(report.int("dialog_visible") == 1 and report.int("dialog_menu") == 0, "visible, no menu")
    check(report["dialog_owner"] == "main", "owned by %s" % report["dialog_owner"])
    check(report["dialog_size"] == "177,146", report["dialog_size"])
    check(report["dialog_client_offset_px"] == "0,0", report["dialog_client_offset_px"])
    check(report["font"] == "Tahoma,8", report["font"])
    check(report.int("controls") == len(DIALOG_CONTROLS), "%s controls" % report["controls"])
    # Loop Indefinitely starts checked; an automatic radio button carries
    # the tab stop while it is checked.
    radio_stop = {300: False, 301: True}
    for n, (ident, kind, text, rect, tab_stop) in enumerate(DIALOG_CONTROLS, start=1):
        key = "control_%d_" % n
        check(report.int(key + "id") == ident and report[key + "class"].lower() == "button",
              "control %d is %s %s" % (n, report[key + "id"], report[key + "class"]))
        check(report[key + "text"] == text, "control %d text %s" % (n, report[key + "text"]))
        check(report[key + "rect"] == rect, "control %s at %s" % (text, report[key + "rect"]))
        control_style = int(report[key + "style"], 16)
        check(control_style & 0xF == kind, "control %s style %s" % (text, report[key + "style"]))
        check(control_style & (WS_CHILD | WS_VISIBLE) == WS_CHILD | WS_VISIBLE, "%s not a visible child" % text)
        stop = radio_stop[ident] if tab_stop is None else tab_stop
        check(bool(control_style & WS_TABSTOP) == stop, "control %s tab stop" % text)
    check(int(report["control_9_style"], 16) & WS_GROUP, "Play Once does not start a group")
    check(not int(report["control_10_style"], 16) & WS_GROUP, "Loop Indefinitely starts a group")
    check(report["tab_order"] == "1,2,400,401,402,403,301", "tab order %s" % report["tab_order"])
    check(report.int("focus_id") in (0, 1), "focus on %s" % report["focus_id"])
    for ident in (1, 8, 13):
        check(report.int("wave_%d_bytes" % ident) > 44, "WAVE resource %d missing" % ident)


def info_box_opens_the_dialog(h):
    report = config(h, None, "--infobox", "--set", "401=1", "--ok")
    check(states(report, "after_")[401] == 1, "the file-information box did not set the flags")


def check_heap_flat(heaps, what):
    # The first run warms up the platform's own caches. Wine's heap shows a
    # passing block of a few hundred bytes now and then; a leak grows with
    # every play (a song alone is over 5 KiB), so compare the start with the
    # smaller of the last two figures.
    growth = min(heaps[-2:]) - heaps[1]
    check(growth < 1024, "the heap grows over %s: %s" % (what, heaps))


def no_leak_over_many_plays(h):
    song = h.windows_path(h.pack("short", SHORT_SONG))
    missing = h.windows_path(h.path("missing.plk"))
    cycle = ["play " + song, "wait 100", "stop", "heap"]
    report, _ = h.session(["config-ok 300=1"] + cycle * 6, "--rate", "4")
    heaps = [int(v) for v in report.all("heap_busy_bytes")]
    print("heap busy bytes after each play: %s" % heaps)
    check_heap_flat(heaps, "plays")
    for failing, options in ((missing, []), (song, ["--fail-open"])):
        report, _ = h.session(["play " + failing, "stop", "heap"] * 6, *options)
        heaps = [int(v) for v in report.all("heap_busy_bytes")]
        print("heap busy bytes after each failed play: %s" % heaps)
        check_heap_flat(heaps, "failed plays")


def dll_exports_and_imports(h):
    dump = h.run([h.args.objdump, "-p", h.args.dll]).stdout
    exports = re.findall(r"^\s*\[\s*\d+\]\s+(?:\+base\[\s*\d+\]\s+[0-9a-fA-F]+\s+)?(\S+)\s*$",
                         dump.split("The Export Tables", 1)[-1].split("The Import Tables", 1)[0], re.M)
    names = [e for e in exports if not e.startswith("+")]
    check(names == ["winampGetInModule2"], "exports: %s" % names)
    imports = sorted(set(n.lower() for n in re.findall(r"DLL Name:\s*(\S+)", dump)))
    print("imports: %s" % ", ".join(imports))
    system = {"kernel32.dll", "user32.dll", "msvcrt.dll", "advapi32.dll", "gdi32.dll", "ntdll.dll"}
    check(set(imports) <= system, "imports beyond the system DLLs: %s" % (set(imports) - system))
    header = h.run([h.args.objdump, "-f", h.args.dll]).stdout
    check("pei-i386" in header and re.search(r"architecture:\s*i386", header), "not a 32-bit x86 DLL")


def host_refuses_bad_plugins(h):
    done = h.run([h.args.wine, h.args.plkhost, "--help"])
    check("usage: plkhost" in done.stdout, "no usage text")
    for dll, words in [(h.path("absent.dll"), "cannot load plug-in DLL"),
                       ("kernel32.dll", "does not export winampGetInModule2"),
                       (h.windows_path(h.args.wrong_version_dll), "descriptor version 0xFF, expected 0x100")]:
        done = h.run([h.args.wine, h.args.plkhost, dll, "about"], expect_status=3)
        check(words in done.stderr, "no clear message for %s: %s" % (dll, done.stderr))
    h.run([h.args.wine, h.args.plkhost, h.windows_path(h.args.dll), "play"], expect_status=2)
    h.run([h.args.wine, h.args.plkhost, h.windows_path(h.args.dll), "dance"], expect_status=2)
    h.run([h.args.wine, h.args.plkhost, h.windows_path(h.args.dll), "config", "--set", "999=1"], expect_status=2)


# Every command reads the common options and its own through one parser; a
# bad command line is refused with exit 2 and a message before the plug-in
# is loaded.
BAD_COMMAND_LINES = [
    (["play"], "expected SONG.plk OUT.wav"),
    (["play", "a.plk", "b.wav", "c"], "unexpected argument c"),
    (["play", "a.plk", "b.wav", "--loud"], "unknown option --loud"),
    (["play", "a.plk", "b.wav", "--rate"], "option --rate needs a value"),
    (["play", "a.plk", "b.wav", "--rate", "fast"], "bad value 'fast' for --rate"),
    (["play", "a.plk", "b.wav", "--play-once", "2"], "bad value '2' for --play-once (0 or 1)"),
    (["session"], "expected a SCRIPT file"),
    (["session", "a.txt", "b.txt"], "unexpected argument b.txt"),
    (["session", "a.txt", "--wav"], "option --wav needs a value"),
    (["config", "extra"], "unexpected argument extra"),
    (["config", "--buffer-ms", "0"], "bad value '0' for --buffer-ms"),
    (["title"], "expected a PATH"),
    (["title", "--play"], "option --play needs a value"),
    (["about", "--infobox"], "unknown option --infobox"),
    (["dialog-info", "x"], "unexpected argument x"),
    (["dialog-info", "--stop-after", "-1"], "bad value '-1' for --stop-after"),
    # Of two problems, the one that comes first is named.
    (["config", "--rate", "fast", "extra"], "bad value 'fast' for --rate"),
    (["config", "extra", "--rate", "fast"], "unexpected argument extra"),
]


def host_command_lines(h):
    for arguments, words in BAD_COMMAND_LINES:
        done = h.run([h.args.wine, h.args.plkhost, h.windows_path(h.args.dll)] + arguments, expect_status=2)
        check(("plkhost %s: " % arguments[0]) in done.stderr and words in done.stderr,
              "%s: expected '%s', got: %s" % (" ".join(arguments), words, done.stderr))
        check(done.stdout == "", "%s: the plug-in was loaded: %s" % (" ".join(arguments), done.stdout))


# ---- the release package ---------------------------------------------------
# scripts/package.sh makes the zip from the Windows build; it holds the
# stripped DLL, the read-me and the licence and nothing else; unpacked into
# a fresh player's Plugins folder, the DLL plays the example song through
# plkhost exactly as plk render renders it, and keeps its settings in that
# folder's plugin.ini.

PACKAGE_FILES = ["in_plk.dll", "README.txt", "LICENSE.txt"]


def make_package(args, out):
    done = subprocess.run(["bash", args.package_script, "--zip", "--no-build", "--build-dir", args.build, "--out", out],
                          capture_output=True, text=True, timeout=120)
    print(done.stdout + done.stderr, end="")
    check(done.returncode == 0, "package.sh exited with %d" % done.returncode)
    name = "in_plk-%s-x86.zip" % args.version
    path = os.path.join(out, name)
    check(os.path.isfile(path), "package.sh made no %s" % name)
    check(os.path.join(out, name) in done.stdout, "package.sh did not say where the package is")
    return path


def section_names(args, dll):
    dump = subprocess.run([args.objdump, "-h", dll], capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"^\s*\d+\s+(\S+)", dump, re.M))


def check_contents(args, zip_path, out, plugins):
    with zipfile.ZipFile(zip_path) as package:
        check(package.testzip() is None, "a damaged member in the zip")
        check(package.namelist() == PACKAGE_FILES, "the zip holds %s" % package.namelist())
        package.extractall(plugins)
    dll = os.path.join(plugins, "in_plk.dll")
    built = os.path.join(args.build, "host", "in_plk.dll")
    sections = section_names(args, dll)
    check(not any(s.startswith(".debug") for s in sections), "debug sections in the packaged DLL: %s" % sections)
    check(".gnu_debuglink" in sections, "the packaged DLL does not name its debug file")
    print("DLL: %d bytes stripped, %d built" % (os.path.getsize(dll), os.path.getsize(built)))
    check(os.path.getsize(dll) < os.path.getsize(built) // 2, "the packaged DLL is not stripped")
    debug = os.path.join(out, "in_plk.dll.debug")
    check(os.path.isfile(debug) and any(s.startswith(".debug") for s in section_names(args, debug)),
          "no debug information beside the package")
    with open(os.path.join(plugins, "README.txt"), "rb") as f:
        readme = f.read().decode("ascii")
    for words in ["Plugins folder", "[in_plk]", "play_once", "in_plk " + args.version,
                  "Plonkbox 2 Plugin v%s (x86)" % args.version, "issue tracker"]:
        check(words in " ".join(readme.split()), "the read-me does not say '%s'" % words)
    check("@VERSION@" not in readme and "\r\n" in readme, "the read-me is not finished plain text for Windows")
    with open(os.path.join(plugins, "LICENSE.txt"), "rb") as f:
        licence = f.read().decode("ascii")
    check("MIT License" in licence and "the in_plk authors" in licence, "no MIT licence in the package")
    return dll


def play_from_package(args):
    h = Harness(args, "package_plays_from_zip")
    out = h.path("dist")
    zip_path = make_package(args, out)
    player = h.path("player")
    plugins = os.path.join(player, "Plugins")
    os.makedirs(plugins)
    h.args.dll = check_contents(args, zip_path, out, plugins)
    ini = ["--ini-dir", h.windows_path(player)]

    report, _ = h.host("about", *ini)
    check(report["description"] == "Plonkbox 2 Plugin v%s (x86)" % args.version,
          "the DLL calls itself %s" % report["description"])
    song = args.demo
    once = h.render(song, "--loops", "1")
    report, played = h.play(song, "--play-once", "1", *ini)
    check_play_once_run(h, report, played, song, len(once), "demo song from the package")
    with open(os.path.join(plugins, "plugin.ini")) as f:
        settings = f.read().split()
    check(settings == ["[in_plk]", "play_once=1"], "the settings file beside the DLL holds %s" % settings)


CASES = [
    play_once_matches_render, demo_song_matches_render, looping_plays_until_stop,
    stop_while_draining_posts_nothing, stop_returns_in_every_state, pause_and_is_paused, dsp_doubles_the_block,
    output_that_fails_to_open, missing_song_file, play_once_setting_file, settings_without_main_window,
    stored_value_1234_reads_as_123, mute_flags, mute_during_playback, titles, about_box, dialog_template,
    info_box_opens_the_dialog, no_leak_over_many_plays, dll_exports_and_imports, host_refuses_bad_plugins,
    host_command_lines]

ARGS = None


class PluginUnderWine(unittest.TestCase):
    """One test per case, each in a fresh work folder named after it."""


def as_test(case):
    return lambda self: case(Harness(ARGS, case.__name__))


for _case in CASES:
    setattr(PluginUnderWine, "test_" + _case.__name__, as_test(_case))


class ReleasePackage(unittest.TestCase):
    def test_package_plays_from_zip(self):
        for option in ("package_script", "build", "version"):
            self.assertTrue(getattr(ARGS, option), "the package test needs --%s" % option.replace("_", "-"))
        play_from_package(ARGS)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--wine", "--plkhost", "--dll", "--plk", "--objdump", "--demo", "--work"):
        parser.add_argument(option, required=True)
    # Only the cases that load a second, wrong plug-in or make the package.
    for option in ("--wrong-version-dll", "--package-script", "--build", "--version"):
        parser.add_argument(option)
    parser.add_argument("case", nargs="+", help="a case, then unittest's own arguments")
    global ARGS
    ARGS, rest = parser.parse_known_args()
    case, rest = ARGS.case[0], ARGS.case[1:] + rest
    name = "ReleasePackage.test_" + case if case == "package_plays_from_zip" else "PluginUnderWine.test_" + case
    unittest.main(argv=[sys.argv[0], name] + rest, verbosity=2)


if __name__ == "__main__":
    main()
