#!/usr/bin/env python3
"""plk render as a stream (header first, computed length, refusals before
any sample, --fade, --loops 0 to standard output) and plk info, through the
command line as users run them; and the edges: outputs whole or not at all
(/dev/full, a full file system, renders racing into one file, Ctrl-C), names
that hold terminal escapes or bytes that are not UTF-8, inputs past the size
limit. Songs are made with plk pack.

usage: test_plk_render_info.py PLK EXAMPLES_DIR [unittest arguments]
"""
import json
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402
from full_filesystem import full_filesystem  # noqa: E402

PLK = None
EXAMPLES = None
NO_SPACE = b"No space left on device"
SAMPLES_PER_TICK = T.SAMPLES_PER_TICK


def check(ok, what):
    """One case of a group: its line in the log, and the group fails with
    the first case that does."""
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    T.require(ok, what)


def plk(*args, **kw):
    return T.run_plk(PLK, *args, **kw)


def pack(tmp, name, rows):
    """A song from {row: (A, B, Bass, Drums)} cells in plk dump's notation."""
    empty = ".   .. .. .   .."
    lines = []
    for row in sorted(rows):
        cells = list(rows[row]) + [empty] * (4 - len(rows[row]))
        lines.append("%02d | %s" % (row, " | ".join(c if c else empty for c in cells)))
    return T.pack(PLK, "\n".join(lines) + "\n", tmp, name)


def wav(data):
    """(data size field, riff size field, samples) of a WAV in bytes: the
    stream's header is checked field by field, whatever its sizes say."""
    riff, size = T.wav_size_fields(data)
    return size, riff, T.samples_of(data[44:])


def render(song, *options):
    result = plk("render", song, "-", *options)
    T.require(result.returncode == 0, "plk render %s %s: %s" % (song, options, result.stderr.decode()))
    return wav(result.stdout)


def faded(samples, fade):
    """The fade's rule: sample k of F at gain (F - k) / F, truncated."""
    out = []
    for k, x in enumerate(samples):
        q = abs(x) * (fade - k) // fade
        out.append(q if x >= 0 else -q)
    return out


def check_stream(tmp, demo, short):
    size, riff, samples = render(demo, "--loops", "3")
    check(size == 2 * len(samples) and riff == size + 36 and len(samples) == 3 * 338688,
          "--loops 3: header sizes give the %d samples that follow" % len(samples))
    _, _, by_count = render(demo, "--samples", str(len(samples)))
    check(by_count == samples, "--loops 3 writes what --samples of the same length writes")

    # Forever, to standard output: the sizes say unknown; the samples are
    # those of a long render.
    proc = subprocess.Popen([PLK, "render", short, "-", "--loops", "0", "--mute", "B"], stdout=subprocess.PIPE)
    want_bytes = 44 + 2 * 300000
    got = b""
    while len(got) < want_bytes:
        chunk = proc.stdout.read(want_bytes - len(got))
        if not chunk:
            break
        got += chunk
    proc.kill()
    proc.wait()
    size, riff, endless = wav(got)
    _, _, plain = render(short, "--samples", "300000", "--mute", "B")
    check(size == 0xFFFFFFFF and riff == 0xFFFFFFFF and endless == plain,
          "--loops 0 streams past many passes with unknown sizes")

    cases = [
        # song, loops, fade seconds, mutes
        (short, 1, "0", []),
        (short, 2, "0.5", []),
        (demo, 1, "2", ["--mute", "Drums"]),
        (short, 3, "0.0001", []),
    ]
    for song, loops, fade, mutes in cases:
        _, _, once = render(song, "--loops", str(loops), *mutes)
        fade_samples = int(float(fade) * 44100 + 0.5)
        size, _, got = render(song, "--loops", str(loops), "--fade", fade, *mutes)
        _, _, longer = render(song, "--samples", str(len(once) + fade_samples), *mutes)
        want = once + faded(longer[len(once):], fade_samples) if fade_samples else once
        check(got == want and size == 2 * len(want),
              "--fade %s after %d loop(s)%s: %d samples, the last pass untouched" %
              (fade, loops, " muted" if mutes else "", len(got)))


def check_refusals(tmp, demo, stopped):
    out = os.path.join(tmp, "refused.wav")
    cases = [
        # arguments, exit status, text the message must hold, output made
        ([demo, out, "--loops", "100000000"], 1, "would not fit"),
        ([stopped, out, "--loops", "50"], 1, "speed 0"),
        ([demo, out, "--loops", "0"], 2, "standard output"),
        ([demo, out, "--samples", "5", "--fade", "1"], 2, "--fade"),
        ([demo, "-", "--loops", "0", "--fade", "1"], 2, "--fade"),
        ([demo, out, "--fade", "soon"], 2, "--fade"),
        ([demo, demo], 2, "the song file itself"),
        # The fade is named when it is what does not fit.
        ([demo, out, "--fade", "999999999"], 1, "a fade of 999999999 seconds would not fit"),
        ([demo, out, "--loops", "2", "--fade", "48690"], 1, "2 passes and a fade of 48690 seconds would not fit"),
        ([demo, out, "--loops", "1", "--fade", "48690"], 1, "1 pass and a fade of 48690 seconds"),
    ]
    for args, status, text in cases:
        start = time.monotonic()
        result = plk("render", *args)
        took = time.monotonic() - start
        message = result.stderr.decode()
        check(result.returncode == status and text in message and not os.path.exists(out) and took < 10,
              "render %s: exit %d, %r" % (" ".join(os.path.basename(a) for a in args), result.returncode,
                                          message.splitlines()[0] if message else ""))
    # The song under another name, or through a link, is still the song.
    with open(demo, "rb") as f:
        before = f.read()
    hard = os.path.join(tmp, "hard.wav")
    soft = os.path.join(tmp, "soft.wav")
    os.link(demo, hard)
    os.symlink(demo, soft)
    for other in (hard, soft):
        result = plk("render", demo, other)
        check(result.returncode == 2 and b"the song file itself" in result.stderr,
              "render over the song through %s is refused" % os.path.basename(other))
    with open(demo, "rb") as f:
        check(f.read() == before, "the song file is unchanged")


def check_clock_stop(tmp):
    """Where the clock stops: the sample count info gives is where a render
    of --samples ends, the last pattern end before it lies in the tick that
    stopped it, and the refusal of more passes gives that count."""
    songs = [
        ("speed 0 on row 30", {0: ("Z   00 .. .   ..",), 30: ("", "", "", ".   .. .. F   00")}),
        ("speed 0 on row 0", {0: ("Z   00 .. F   00",)}),
        ("speed 1, then 0 on row 6", {0: ("Z   01 A0 .   ..", "", "", "Z   .. .. F   01"),
                                      6: ("", "", "", "B   .. .. F   00")}),
        ("speed 0 on a D row", {0: ("Z   00 .. .   ..",), 9: ("", "", ".   .. .. D   ..", ".   .. .. F   00")}),
    ]
    for number, (name, rows) in enumerate(songs):
        song = pack(tmp, "stop%d" % number, rows)
        facts = info(song)
        stop, ends = facts["clock_stops_at"], facts["pattern_ends_before_stop"]
        _, _, last = render(song, "--loops", str(ends))
        _, _, upto = render(song, "--samples", str(stop))
        refused = plk("render", song, "-", "--loops", str(ends + 1))
        check(facts["loops"] is False and facts["ending"] in ("last_row", "break") and
              stop % SAMPLES_PER_TICK == 0 and stop - SAMPLES_PER_TICK < len(last) <= stop and
              upto[:len(last)] == last and len(upto) == stop and
              refused.returncode == 1 and b"--samples %d renders up to the stop" % stop in refused.stderr and
              refused.stdout == b"",
              "%s: the clock stops after %d samples, %d pattern ends (the last at %d)" %
              (name, stop, ends, len(last)))
    usage = plk("info", "--help").stdout
    check(b"clock_stops\"" not in usage and b"the samples played before the clock stops" in usage,
          "info --help: every pass ends; what clock_stops_at counts")


def command_label(args):
    """The command with FILE for each path, for the report."""
    return " ".join("FILE" if isinstance(a, bytes) or os.sep in a else a for a in args)


def is_shown_safely(data):
    """UTF-8 with no control character but the line break."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return not any(c != "\n" and (ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0) for c in text)


def check_names_shown_safely(tmp, short):
    """File names holding escape sequences, controls and bytes that are no
    UTF-8, through every message and output that names a file."""
    with open(short, "rb") as f:
        song_bytes = f.read()
    names = [
        # name, how plk shows it
        (b"clear\x1b[2Jscreen.plk", b"clear\\x1B[2Jscreen.plk"),
        (b"bell\x07\x7f.plk", b"bell\\x07\\x7F.plk"),
        (b"caf\xe9.plk", b"caf\\xE9.plk"),
        (b"csi\x9b2J.plk", b"csi\\x9B2J.plk"),
        (b"c1\xc2\x9b2J.plk", b"c1\\xC2\\x9B2J.plk"),
    ]
    alsa = os.path.join(tmp, "asound.conf")
    with open(alsa, "w") as f:
        f.write("pcm.silent { type null }\n")
    quiet = dict(os.environ, ALSA_CONFIG_PATH=alsa)
    for raw, shown in names:
        path = os.path.join(tmp.encode(), raw)
        missing = os.path.join(tmp.encode(), b"missing-" + raw)
        with open(path, "wb") as f:
            f.write(song_bytes)
        text = path + b".txt"
        with open(text, "w") as f:
            f.write("00 | bad\n")
        cases = [
            # arguments, the output that names the file, exit status
            (["info", path], "stdout", 0),
            (["info", missing], "stderr", 1),
            (["info", "--json", missing], "stderr", 1),
            (["dump", missing], "stderr", 1),
            (["render", missing, os.path.join(tmp, "x.wav")], "stderr", 1),
            (["render", path, os.path.join(missing, b"x.wav")], "stderr", 1),
            (["render", path, path], "stderr", 2),
            (["pack", missing, "-o", os.path.join(tmp, "x.plk")], "stderr", 1),
            (["pack", text, "-o", os.path.join(tmp, "x.plk")], "stderr", 2),
            (["pack", path, "-o", os.path.join(missing, b"x.plk")], "stderr", 2),
            (["play", "--no-ui", "--device", "silent", path], "stdout", 0),
            (["play", "--no-ui", "--device", "silent", missing], "stderr", 1),
            (["play", "--no-ui", "--device", raw, path], "stderr", 1),
            (["info", b"--" + raw], "stderr", 2),
        ]
        for args, stream, status in cases:
            result = subprocess.run([PLK] + args, capture_output=True, timeout=60, env=quiet)
            named = result.stdout if stream == "stdout" else result.stderr
            check(result.returncode == status and shown in named and is_shown_safely(result.stdout) and
                  is_shown_safely(result.stderr),
                  "%r: plk %s shows it as %s (exit %d)" % (raw, command_label(args), shown.decode(),
                                                          result.returncode))
        # JSON: valid UTF-8 whatever the bytes; a byte that is no UTF-8 is U+FFFD.
        result = plk("info", "--json", path)
        try:
            facts = json.loads(result.stdout.decode("utf-8"))
        except ValueError:
            facts = {}
        check(facts.get("file") == path.decode("utf-8", errors="replace") and b"\x1b" not in result.stdout,
              "%r: info --json is valid UTF-8 and gives the name as %r" % (raw, facts.get("file")))


def check_size_limit(tmp):
    """A file past the limit is refused before it is read, however large."""
    limit = 1024 * 1024  # SONG_FILE_SIZE_LIMIT, song/song_limits.h
    out = os.path.join(tmp, "big.wav")
    for size in (limit + 1, 2 << 30, 1 << 40):
        big = os.path.join(tmp, "big.plk")
        with open(big, "wb") as f:
            f.truncate(size)  # sparse: nothing is written
        for args in (["info", big], ["info", "--json", big], ["render", big, out]):
            start = time.monotonic()
            result = plk(*args)
            check(result.returncode == 1 and b"%d bytes, more than the 1 MiB" % size in result.stderr and
                  result.stdout == b"" and not os.path.exists(out) and time.monotonic() - start < 10,
                  "plk %s of %d bytes: refused" % (command_label(args), size))
        os.remove(big)
    at_limit = os.path.join(tmp, "at_limit.plk")
    with open(at_limit, "wb") as f:
        f.truncate(limit)
    check(info(at_limit)["song_data"] == "not_found", "a file of exactly the limit is read")


def wav_bytes(song, *options):
    result = plk("render", song, "-", *options)
    T.require(result.returncode == 0, result.stderr.decode())
    return result.stdout


def check_outputs_whole(tmp, demo):
    """Every failure to write is exit 1 with the reason; a file is written
    whole or not at all, and an existing one is kept until then."""
    for args in (["info", demo], ["info", "--json", demo], ["render", demo, "-"]):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([PLK] + args, stdout=full, stderr=subprocess.PIPE, timeout=60)
        check(result.returncode == 1 and NO_SPACE in result.stderr,
              "plk %s > /dev/full: exit %d, %r" % (command_label(args), result.returncode, result.stderr[:80]))
    result = plk("render", demo, "/dev/full")
    check(result.returncode == 1 and NO_SPACE in result.stderr, "render to /dev/full by name: the reason")
    # A device is written into, never replaced by a file.
    for args in (["render", demo, "/dev/null"], ["pack", os.path.join(EXAMPLES, "demo.txt"), "-o", "/dev/null"]):
        result = plk(*args)
        check(result.returncode == 0 and stat.S_ISCHR(os.stat("/dev/null").st_mode),
              "plk %s to /dev/null: written into, /dev/null still the device" % args[0])

    old = b"RIFF of an older render"
    with full_filesystem(tmp, keep={"old.wav": old}) as full:
        if full is not None:
            cases = [
                # arguments, the file standard output goes to
                (["render", demo, os.path.join(full, "old.wav")], None),
                (["render", demo, os.path.join(full, "new.wav")], None),
                (["render", demo, os.path.join(full, "old.wav"), "--loops", "3", "--fade", "1"], None),
                (["render", demo, "-"], os.path.join(full, "stream.wav")),
                (["info", "--json", demo], os.path.join(full, "info.json")),
            ]
            for args, stdout_path in cases:
                before = sorted(os.listdir(full))
                if stdout_path is None:
                    result = plk(*args)
                else:
                    with open(stdout_path, "wb") as into:
                        result = subprocess.run([PLK] + args, stdout=into, stderr=subprocess.PIPE, timeout=60)
                with open(os.path.join(full, "old.wav"), "rb") as f:
                    kept = f.read() == old
                # (A redirection makes its file itself.)
                left = stdout_path is None and sorted(os.listdir(full)) != before
                check(result.returncode == 1 and NO_SPACE in result.stderr and kept and not left,
                      "full file system: plk %s: exit %d, %r%s" % (
                          " ".join(os.path.basename(a) for a in args[:3]), result.returncode,
                          result.stderr.decode().strip(), ", a file left" if left else ""))

    # Through a symbolic link the file it leads to is written (made, when
    # there is none yet), and the link stays.
    whole = wav_bytes(demo)
    for exists in (True, False):
        directory = tempfile.mkdtemp(dir=tmp)
        os.mkdir(os.path.join(directory, "real"))
        real = os.path.join(directory, "real", "song.wav")
        link = os.path.join(directory, "link.wav")
        if exists:
            with open(real, "wb") as f:
                f.write(old)
        os.symlink(os.path.join("real", "song.wav"), link)
        result = plk("render", demo, link)
        with open(real, "rb") as f:
            written = f.read() == whole
        check(result.returncode == 0 and written and os.path.islink(link) and
              sorted(os.listdir(os.path.join(directory, "real"))) == ["song.wav"],
              "render through a link to %s file: that file written whole, the link kept" %
              ("an existing" if exists else "a new"))

    # Ctrl-C (or SIGTERM) in the middle: no file, the old one as it was.
    for stop in (signal.SIGINT, signal.SIGTERM):
        directory = tempfile.mkdtemp(dir=tmp)
        target = os.path.join(directory, "long.wav")
        with open(target, "wb") as f:
            f.write(old)
        proc = subprocess.Popen([PLK, "render", demo, target, "--loops", "2000"], stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        while len(os.listdir(directory)) < 2 and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.2)
        proc.send_signal(stop)
        _, err = proc.communicate(timeout=60)
        with open(target, "rb") as f:
            kept = f.read() == old
        check(proc.returncode == 128 + stop and kept and os.listdir(directory) == ["long.wav"] and b"as it was" in err,
              "render stopped by %s: exit %d, the old file kept, nothing left" % (stop.name, proc.returncode))


def check_concurrent_renders(tmp, demo, short):
    """Two renders into one file at once, ten times: the file is always one
    of the two renders, whole."""
    wanted = {"demo": wav_bytes(demo, "--loops", "2"), "short": wav_bytes(short, "--loops", "64")}
    target = os.path.join(tmp, "both.wav")
    results = []
    for _ in range(10):
        first = subprocess.Popen([PLK, "render", demo, target, "--loops", "2"])
        second = subprocess.Popen([PLK, "render", short, target, "--loops", "64"])
        statuses = (first.wait(timeout=120), second.wait(timeout=120))
        with open(target, "rb") as f:
            data = f.read()
        results.append(next((name for name, wav_data in wanted.items() if wav_data == data), "mixed")
                       if statuses == (0, 0) else "exit %s" % (statuses,))
    leftovers = [name for name in os.listdir(tmp) if name.startswith(".both.wav")]
    check(all(r != "mixed" and not r.startswith("exit") for r in results) and not leftovers,
          "ten pairs of renders into one file: %s" % ", ".join(results))


def info(song):
    result = plk("info", "--json", song)
    T.require(result.returncode == 0, "plk info %s: %s" % (song, result.stderr.decode()))
    return json.loads(result.stdout)


def check_info(tmp, demo, short, stopped):
    facts = info(demo)
    _, _, one_pass = render(demo)
    check(facts["pass_samples"] == len(one_pass) == 338688 and facts["pass_time"] == "0:07.680" and
          facts["ending"] == "last_row" and facts["loops"] is True and facts["clock_stops_at"] is None and
          facts["speeds"] == [7, 6] and facts["channels_with_notes"] == ["A", "B", "Bass", "Drums"] and
          facts["effects"] == ["0", "2", "3", "4", "A", "C", "F"] and facts["song_data"] == "intact",
          "info of the demo: %s" % json.dumps(facts))
    facts = info(short)
    _, _, short_pass = render(short)
    check(facts["ending"] == "break" and facts["break_row"] == 5 and facts["pass_samples"] == len(short_pass)
          and facts["channels_with_notes"] == ["A", "Drums"], "info names the D row that ends the pass")
    facts = info(stopped)
    check(facts["loops"] is False and facts["clock_stops_at"] is not None and facts["ending"] == "last_row"
          and 0 in facts["speeds"], "info of a song whose clock stops: at sample %s" % facts["clock_stops_at"])
    text = os.path.join(tmp, "notes.txt")
    with open(text, "w") as f:
        f.write("shopping: eggs, milk\n")
    check(info(text)["song_data"] == "not_found", "info says a text file holds no song")
    result = plk("info", demo)
    check(result.returncode == 0 and b"0:07.680 (338688 samples)" in result.stdout, "info as text")
    for args, status, wanted in [(["--help"], 0, b"clock_stops_at"), ([], 2, b"usage: plk info"),
                                 ([os.path.join(tmp, "missing.plk")], 1, b"missing.plk"),
                                 (["--yaml", demo], 2, b"unknown option")]:
        result = plk("info", *args)
        shown = result.stdout if status == 0 else result.stderr
        check(result.returncode == status and wanted in shown, "info %s: exit %d" % (" ".join(args), status))


def check_files(tmp, demo, short):
    """A render into a file that is there already leaves exactly the new
    render, whatever the old file held; another hard link to the old file
    keeps the old bytes whole (the new file takes the name's place)."""
    out = os.path.join(tmp, "again.wav")
    other_name = os.path.join(tmp, "again_linked.wav")
    cases = [
        # what the file held before, the render over it
        ("a longer render", [demo, "--loops", "2"], [short, "--loops", "1"]),
        ("a shorter render", [short, "--loops", "1"], [demo, "--loops", "1", "--mute", "A"]),
        ("the same render", [demo, "--loops", "1"], [demo, "--loops", "1"]),
        ("text that is no WAV", None, [short, "--samples", "1000"]),
        ("an empty file", b"", [short, "--loops", "2"]),
    ]
    for what, before, after in cases:
        for path in (out, other_name):
            if os.path.exists(path):
                os.remove(path)
        if before is None or isinstance(before, bytes):
            with open(out, "wb") as f:
                f.write(b"not a sound\n" * 5000 if before is None else before)
        else:
            plk("render", before[0], out, *before[1:], check=True)
        os.link(out, other_name)
        with open(out, "rb") as f:
            old = f.read()
        result = plk("render", after[0], out, *after[1:])
        want = plk("render", after[0], "-", *after[1:], check=True).stdout
        with open(out, "rb") as f:
            got = f.read()
        with open(other_name, "rb") as f:
            linked = f.read()
        check(result.returncode == 0 and got == want and linked == old,
              "render over %s: the file holds the %d bytes of the new render alone" % (what, len(want)))
    if os.path.exists("/dev/full"):
        result = plk("render", short, "/dev/full")
        check(result.returncode == 1 and b"cannot write '/dev/full': No space left" in result.stderr,
              "render to a full device: exit 1 with a message")


class RenderStreamAndInfo(T.FolderPerTest):
    """Each group of cases on the demo (packed from its text), a short song
    ended by a D row and one whose clock stops, in a folder of its own."""

    @classmethod
    def setUpClass(cls):
        songs = T.class_folder(cls, "plk-test-songs-")
        cls.demo = T.pack(PLK, open(os.path.join(EXAMPLES, "demo.txt")).read(), songs, "demo")
        cls.short = pack(songs, "short", {0: ("Z   01 .. F   02", "", "", "Z   .. .. .   .."),
                                          3: ("Q   05 80 4   33",),
                                          5: ("", "", "", "B   .. .. D   ..")})
        cls.stopped = pack(songs, "stopped", {0: ("Z   00 .. .   ..",), 30: ("", "", "", ".   .. .. F   00")})

    def test_stream(self):
        check_stream(self.folder, self.demo, self.short)

    def test_files(self):
        check_files(self.folder, self.demo, self.short)

    def test_refusals(self):
        check_refusals(self.folder, self.demo, self.stopped)

    def test_info(self):
        check_info(self.folder, self.demo, self.short, self.stopped)

    def test_clock_stop(self):
        check_clock_stop(self.folder)

    def test_names_shown_safely(self):
        check_names_shown_safely(self.folder, self.short)

    def test_size_limit(self):
        check_size_limit(self.folder)

    def test_outputs_whole(self):
        check_outputs_whole(self.folder, self.demo)

    def test_concurrent_renders(self):
        check_concurrent_renders(self.folder, self.demo, self.short)


if __name__ == "__main__":
    ARGS, argv = T.test_arguments(["PLK", "EXAMPLES_DIR"])
    PLK, EXAMPLES = ARGS["PLK"], ARGS["EXAMPLES_DIR"]
    unittest.main(argv=argv, verbosity=2)
