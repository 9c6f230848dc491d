#!/usr/bin/env python3
"""Play/Stop stress run of in_plk.dll under Wine, driven by plkhost.

Makes a mix of song files (good ones that loop or end quickly, broken ones,
empty files, random bytes, a missing path, a directory), writes one
plkhost session script of CYCLES Play/Stop cycles with Stop at random
moments (right after Play, while rendering, while the decode thread sleeps
because the output is full, while a play-once song drains, after the
end-of-file message), Pause/UnPause between and the configuration dialog
confirmed while songs play, and runs it in ONE plkhost process, so that
the process's handles and memory can be compared from cycle 100 to the
end.

Fails (non-zero exit) on a crash, a hang (an overall time limit, and a
bound on every Stop), a cycle that did not do what it should, or handles or
memory that grow. Run it inside `xvfb-run -a`: the plug-in's dialog and
message boxes need a display.

    python3 tests/stress/stress_run.py --build build/windows --cycles 1000
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import independent_encoder as enc  # noqa: E402
import plk_testing as T  # noqa: E402

# A Stop waits for at most one block, one 50 ms or one 10 ms sleep of the
# decode thread; this bound only has to tell that from a hang on a busy
# machine.
STOP_BOUND_MS = 1000
# Handles and memory are compared from this cycle on (from half way in a
# shorter run): by then every kind of cycle has run and the platform has
# filled its own caches (the dialog's classes and fonts, the message box,
# thread stacks).
FIRST_SAMPLE_CYCLE = 100
SAMPLE_EVERY = 100
# Allowed growth from the first sample to the last. Handles: the host keeps
# a duplicate of the last decode thread's handle until the next Open (none
# when the last Play failed or its thread never wrote), and the platform
# may hold one or two transient handles of its own (timers, the message
# box's events). Private memory: the process heap does not give pages back
# at once; heaps grow in 64 KiB steps; and an ended thread's stack may be
# given back some time after the thread has gone, so one stack may or may
# not be committed at a sample. The heap's busy bytes are exact but for a
# few of the host's own reports. A song (over 5 KiB) or a handle left behind
# per cycle exceeds the heap or handle slack within a few cycles, and the
# private slack within a hundred.
HANDLE_SLACK = 4
PRIVATE_SLACK = 256 * 1024
HEAP_SLACK = 4 * 1024
WAIT_EOF_MS = 5000

LOOP, ONCE = 0, 1


class Failure(Exception):
    pass


# ---- song files ------------------------------------------------------------

def note(key, instrument=0, volume=255, effect=None, param=0):
    return enc.step(key=ord(key) if key else 0, instrument=instrument, volume=volume,
                    effect=ord(effect) if effect else -1, param=param)


def short_song(rows, speed):
    """Notes on all four channels, "F" for the speed and "D" on the last row."""
    song = enc.empty_song()
    song[0][0] = note("Z", 5, 255, "F", speed)
    song[1][0] = note("Q", 1, 128)
    song[2][0] = note("Z", 0, 255, "4", 0x34)
    song[3][0] = note("Z")
    if rows > 2:
        song[3][rows // 2] = note("B")
        song[0][rows // 2] = note("E", 3, 160, "A", 0x0F)
    song[1][rows - 1] = note(None, effect="D")
    return song


def make_files(directory, rng):
    """Song files by kind; "good_once" ones end within a fraction of a second."""
    def write(name, data):
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    # A whole 64-row pattern of random notes and effects.
    full_text = enc.song_text(T.random_song(rng, rng.randrange(2, 8)))
    tiny_text = enc.song_text(short_song(8, 1))
    files = {
        # 1 row at speed 1: 882 samples, two blocks.
        "blip": write("blip.plk", enc.song_text(short_song(1, 1))),
        # 8 rows at speed 1: 7056 samples, 160 ms.
        "tiny": write("tiny.plk", tiny_text),
        # 15 rows at speed 2: 26460 samples, 600 ms.
        "short": write("short.plk", enc.song_text(short_song(15, 2), prefix=b"Plonkbox 2 song\n",
                                                  suffix=b"\n")),
        "full": write("full.plk", full_text),
    }
    broken = {
        "cut_off": write("cut_off.plk", full_text[:len(full_text) // 2]),
        "cut_tiny": write("cut_tiny.plk", tiny_text[:len(tiny_text) - 7]),
        "bad_base64": write("bad_base64.plk", full_text[:40] + b"!?" + full_text[42:]),
        "equals_pad": write("equals_pad.plk", enc.song_text(short_song(8, 1), pad="=")),
        "default_zlib": write("default_zlib.plk", enc.encode_stream(
            enc.stream_from_steps(short_song(8, 1)), level=6)),
        "all_ff_flags": write("all_ff.plk", enc.encode_stream(bytes([0xFF]) * 1279)),
        "empty": write("empty.plk", b""),
        "one_byte": write("one_byte.plk", b"e"),
        "random_small": write("random_small.plk", bytes(rng.randrange(256) for _ in range(97))),
        "random_large": write("random_large.plk", bytes(rng.randrange(256) for _ in range(20000))),
        "random_marker": write("random_marker.plk", b"eNo" + bytes(rng.randrange(256) for _ in range(3000))),
    }
    directory_song = os.path.join(directory, "folder.plk")
    os.makedirs(directory_song)
    unopenable = {
        "missing": os.path.join(directory, "missing.plk"),
        "directory": directory_song,
    }
    return files, broken, unopenable


# ---- the session script ----------------------------------------------------

class Plan:
    """The script's lines and what each cycle must give."""

    def __init__(self, rng, files, broken, unopenable, first_sample):
        self.rng = rng
        self.first_sample = first_sample
        self.files = files
        self.broken = broken
        self.unopenable = unopenable
        self.lines = []
        self.expected_play = []   # per cycle: the Play result it must give
        self.expected_eof = []    # per wait-eof line: True when it must see the message
        self.mode = ONCE          # the settings file starts with play_once=1
        self.output = None
        self.kinds = []           # per cycle
        self.configs = 0

    def emit(self, *lines):
        self.lines.extend(lines)

    def set_output(self, rate, buffer_ms):
        if self.output != (rate, buffer_ms):
            self.emit("output %s %d" % (rate, buffer_ms))
            self.output = (rate, buffer_ms)

    def fast_output(self):
        self.set_output(self.rng.choice(("0", "0", "16", "64")), self.rng.choice((200, 500, 1000)))

    def config(self, mode=None):
        """OK in the dialog with random mutes; play-once as asked, else random."""
        if mode is None:
            mode = self.rng.choice((LOOP, ONCE))
        items = ["%d=%d" % (400 + c, self.rng.random() < 0.25) for c in range(4)]
        items.append("300=1" if mode == ONCE else "301=1")
        self.emit("config-ok " + ",".join(items))
        self.mode = mode
        self.configs += 1

    def need_mode(self, mode):
        if self.mode != mode:
            self.config(mode)

    def play(self, path, opens=True):
        self.emit("play " + T.windows_path(path))
        self.expected_play.append(0 if opens else 1)

    def pause_between(self):
        if self.rng.random() < 0.3:
            self.emit("pause", "wait %d" % self.rng.randrange(0, 30), "is-paused")
            if self.rng.random() < 0.7:
                self.emit("unpause")

    def stop(self):
        # Stop has waited for the thread; anything it posted is queued now
        # and is answered before the next Play, as a player would.
        self.emit("stop", "wait 0", "stats")

    def any_song(self):
        pool = self.files if self.rng.random() < 0.6 else self.broken
        return pool[self.rng.choice(sorted(pool))]

    def cycle(self, number):
        kind = self.rng.choices(
            ("right_after_play", "rendering", "output_full", "draining", "after_eof", "unopenable"),
            (10, 35, 15, 15, 15, 10))[0]
        self.kinds.append(kind)
        dialog_now = number % 5 == 0
        if kind == "right_after_play":
            self.fast_output()
            self.play(self.any_song())
        elif kind == "rendering":
            self.fast_output()
            self.play(self.any_song())
            if dialog_now:
                self.config()
            self.emit("wait %d" % self.rng.randrange(0, 41))
            self.pause_between()
        elif kind == "output_full":
            # A small buffer at real time fills within a block or two; then
            # the thread sleeps 50 ms at a time.
            self.set_output("1", self.rng.choice((30, 60, 100)))
            self.play(self.any_song())
            if dialog_now:
                self.config()
            self.emit("wait %d" % self.rng.randrange(20, 121))
            self.pause_between()
        elif kind == "draining":
            # The whole song fits the buffer at once, then plays out in real
            # time: the thread polls the output every 10 ms.
            self.need_mode(ONCE)
            self.set_output("1", 1000)
            song = self.rng.choice(("blip", "tiny"))
            self.play(self.files[song])
            if dialog_now:
                self.config(ONCE)
            self.emit("wait %d" % self.rng.randrange(0, 26 if song == "blip" else 151))
            self.pause_between()
        elif kind == "after_eof":
            self.need_mode(ONCE)
            self.fast_output()
            self.play(self.files[self.rng.choice(("blip", "tiny", "short"))])
            self.emit("wait-eof %d" % WAIT_EOF_MS)
            self.expected_eof.append(True)
        else:
            self.play(self.unopenable[self.rng.choice(sorted(self.unopenable))], opens=False)
        self.stop()
        if number == self.first_sample or number % SAMPLE_EVERY == 0:
            self.emit("process", "heap")


def write_plan(cycles, rng, files, broken, unopenable):
    plan = Plan(rng, files, broken, unopenable, min(FIRST_SAMPLE_CYCLE, cycles // 2))
    for number in range(1, cycles + 1):
        plan.cycle(number)
    # The last sample, whatever the count.
    if cycles % SAMPLE_EVERY != 0:
        plan.emit("process", "heap")
    return plan


# ---- running and checking --------------------------------------------------

def parse_report(stdout):
    pairs = []
    for line in stdout.splitlines():
        key, sep, value = line.partition("=")
        if sep and re.fullmatch(r"[a-z0-9_]+", key):
            pairs.append((key, value))
    return pairs


def values(pairs, key):
    return [v for k, v in pairs if k == key]


def run_quietly(command, env, timeout):
    return subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=timeout, check=False)


def private_prefix(work, wine, env):
    """A Wine prefix of the run's own, whose windows are not left to a window
    manager: under xvfb-run there is none, and Wine then waits a second for
    every hidden dialog or message box to be withdrawn, which would make the
    dialog cycles slow without testing anything more."""
    prefix = os.path.join(work, "wineprefix")
    env = dict(env, WINEPREFIX=prefix, WINEDLLOVERRIDES="mscoree,mshtml=")
    run_quietly([wine, "wineboot", "-i"], env, 120)
    run_quietly([wine, "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
                 "/d", "N", "/f"], env, 60)
    del env["WINEDLLOVERRIDES"]
    return env


def run_session(args, plan, work, env):
    script = os.path.join(work, "session.txt")
    with open(script, "w") as f:
        f.write("\n".join(plan.lines) + "\n")
    ini_dir = os.path.join(work, "player")
    os.makedirs(os.path.join(ini_dir, "Plugins"))
    with open(os.path.join(ini_dir, "Plugins", "plugin.ini"), "w") as f:
        f.write("[in_plk]\r\nplay_once=1\r\n")
    command = [args.wine, args.plkhost, T.windows_path(args.dll), "session", T.windows_path(script),
               "--no-capture", "--ini-dir", T.windows_path(ini_dir)]
    timeout = args.timeout if args.timeout else 60 + 0.15 * args.cycles
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        stdout, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        stdout, stderr = process.communicate()
        done = len(values(parse_report(stdout), "play_result"))
        raise Failure("plkhost hung: no end after %.0f s, %d of %d cycles done" % (timeout, done, args.cycles))
    seconds = time.monotonic() - started
    with open(os.path.join(work, "report.txt"), "w") as f:
        f.write(stdout)
    if stderr.strip():
        print(stderr.rstrip())
    return process.returncode, parse_report(stdout), seconds


def check_cycles(plan, pairs, failures):
    results = [int(v) for v in values(pairs, "play_result")]
    if len(results) != len(plan.expected_play):
        failures.append("%d of %d Play calls ran" % (len(results), len(plan.expected_play)))
    wrong = [i + 1 for i, (got, want) in enumerate(zip(results, plan.expected_play)) if got != want]
    if wrong:
        failures.append("Play gave the wrong result in cycles %s" % wrong[:10])
    eofs = values(pairs, "wait_eof")
    if eofs.count("eof") != len(plan.expected_eof):
        failures.append("%d of %d play-once songs posted end-of-file in time" % (eofs.count("eof"),
                                                                                   len(plan.expected_eof)))
    if values(pairs, "dialog_closed").count("1") != plan.configs:
        failures.append("%d of %d configuration dialogs closed" % (values(pairs, "dialog_closed").count("1"),
                                                                   plan.configs))
    paused = values(pairs, "is_paused")
    if paused.count("1") != len(paused):
        failures.append("IsPaused after Pause gave %s" % paused)
    return len(results)


def cycle_figures(plan, pairs):
    """Per kind of cycle: how many, the slowest Stop, and how many saw the
    end-of-file message. Shown, not checked: which moment a Stop hits
    depends on the machine's speed."""
    stops = [int(v) for v in values(pairs, "stop_ms")]
    eofs = [int(re.search(r"eof_messages:(\d+)", v).group(1)) for v in values(pairs, "stats")]
    figures = {}
    before = 0
    for kind, stop_ms, total in zip(plan.kinds, stops, eofs):
        count, slowest, with_eof = figures.get(kind, (0, 0, 0))
        figures[kind] = (count + 1, max(slowest, stop_ms), with_eof + (total > before))
        before = total
    return figures


def check_output(pairs, failures):
    for key in ("overflowing_writes", "writes_while_closed", "pcm_bad_arguments", "dsp_bad_arguments",
                "unexpected_service_calls"):
        got = values(pairs, key)
        if got != ["0"]:
            failures.append("%s: %s" % (key, got))


def flat(name, samples, slack, plan, failures):
    if len(samples) < 2:
        failures.append("too few %s samples: %s" % (name, samples))
        return
    growth = samples[-1] - samples[0]
    if growth > slack:
        failures.append("%s grew by %d from cycle %d to the end (allowed %d): %s" % (
            name, growth, plan.first_sample, slack, samples))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the Windows build directory")
    parser.add_argument("--cycles", type=int, required=True, help="Play/Stop cycles (at least 2)")
    parser.add_argument("--seed", type=int, default=None, help="random seed (default: chosen and printed)")
    parser.add_argument("--dll", help="in_plk.dll (default: BUILD/host/in_plk.dll)")
    parser.add_argument("--plkhost", help="plkhost.exe (default: BUILD/tools/plkhost/plkhost.exe)")
    parser.add_argument("--wine", default="wine", help="the Wine launcher (default: wine)")
    parser.add_argument("--timeout", type=float, default=None,
                        help="seconds plkhost may take (default: 60 + 0.15 per cycle)")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    args = parser.parse_args()
    args.dll = args.dll or os.path.join(args.build, "host", "in_plk.dll")
    args.plkhost = args.plkhost or os.path.join(args.build, "tools", "plkhost", "plkhost.exe")
    if args.cycles < 2:
        parser.error("--cycles must be at least 2: handles and memory are compared between two samples")
    for path in (args.dll, args.plkhost):
        if not os.path.isfile(path):
            parser.error("%s does not exist (build the targets in_plk and plkhost)" % path)
    if not os.environ.get("DISPLAY"):
        parser.error("no display: run this inside xvfb-run -a")
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    print("seed %d" % seed, flush=True)
    rng = random.Random(seed)

    work = tempfile.mkdtemp(prefix="plk_stress_")
    env = T.wine_environment()
    failures = []
    try:
        songs = os.path.join(work, "songs")
        os.makedirs(songs)
        plan = write_plan(args.cycles, rng, *make_files(songs, rng))
        env = private_prefix(work, args.wine, env)
        status, pairs, seconds = run_session(args, plan, work, env)
        if status != 0:
            failures.append("plkhost exited with %d" % status)
        if not values(pairs, "message_boxes_total"):
            failures.append("the session did not finish")
        cycles = check_cycles(plan, pairs, failures)
        check_output(pairs, failures)
        stops = [int(v) for v in values(pairs, "stop_ms") + values(pairs, "slowest_eof_stop_ms")]
        slowest = max(stops) if stops else -1
        if slowest > STOP_BOUND_MS:
            failures.append("a Stop took %d ms (bound %d)" % (slowest, STOP_BOUND_MS))
        handles = [int(v) for v in values(pairs, "process_handles")]
        private = [int(v) for v in values(pairs, "process_private_bytes")]
        heap = [int(v) for v in values(pairs, "heap_busy_bytes")]
        flat("handles", handles, HANDLE_SLACK, plan, failures)
        flat("private bytes", private, PRIVATE_SLACK, plan, failures)
        flat("heap busy bytes", heap, HEAP_SLACK, plan, failures)
        boxes = values(pairs, "message_boxes_total")
        first, last = (lambda s: s[0] if s else "?"), (lambda s: s[-1] if s else "?")
        for kind, (count, slowest_here, with_eof) in sorted(cycle_figures(plan, pairs).items()):
            print("%-17s cycles %4d, slowest Stop %3d ms, end-of-file seen in %d" % (
                kind, count, slowest_here, with_eof))
        print("configuration dialogs confirmed: %d" % plan.configs)
        when = "at cycle %d, every %d and at the end" % (plan.first_sample, SAMPLE_EVERY)
        print("handles (by %s) %s: %s" % (last(values(pairs, "process_handles_by")), when, handles))
        print("private bytes %s: %s" % (when, private))
        print("heap busy bytes %s: %s" % (when, heap))
        print("summary: cycles=%d slowest_stop_ms=%d handles_at_%d=%s handles_at_end=%s "
              "private_bytes_at_%d=%s private_bytes_at_end=%s message_boxes=%s seconds=%.1f" % (
                  cycles, slowest, plan.first_sample, first(handles), last(handles), plan.first_sample,
                  first(private), last(private), last(boxes), seconds))
        if values(pairs, "message_boxes_total") and int(last(boxes)) != plan.expected_play.count(1):
            failures.append("%s message boxes for %d unopenable paths" % (last(boxes),
                                                                          plan.expected_play.count(1)))
    except Failure as failure:
        failures.append(str(failure))
    finally:
        if shutil.which("wineserver") and "WINEPREFIX" in env:
            run_quietly(["wineserver", "-w"], env, 60)
        if args.keep:
            print("work directory kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: %s (seed %d)" % (failure, seed))
    if failures:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
