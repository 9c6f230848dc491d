#!/usr/bin/env python3
"""plk render as a stream (header first, computed length, refusals before
any sample, --fade, --loops 0 to standard output) and plk info, through the
command line as users run them. Songs are made with plk pack.

usage: test_plk_render_info.py PLK EXAMPLES_DIR
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

PLK = None
failures = 0


def check(ok, what):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures += 1


def plk(*args, **kw):
    return subprocess.run([PLK] + list(args), capture_output=True, timeout=120, **kw)


def pack(tmp, name, rows):
    """A song from {row: (A, B, Bass, Drums)} cells in plk dump's notation."""
    empty = ".   .. .. .   .."
    lines = []
    for row in sorted(rows):
        cells = list(rows[row]) + [empty] * (4 - len(rows[row]))
        lines.append("%02d | %s" % (row, " | ".join(c if c else empty for c in cells)))
    text = os.path.join(tmp, name + ".txt")
    with open(text, "w") as f:
        f.write("\n".join(lines) + "\n")
    song = os.path.join(tmp, name + ".plk")
    result = plk("pack", text, "-o", song)
    if result.returncode != 0:
        raise SystemExit("plk pack %s: %s" % (name, result.stderr.decode()))
    return song


def wav(data):
    """(data size field, riff size field, samples) of a WAV in bytes."""
    riff, = struct.unpack_from("<I", data, 4)
    size, = struct.unpack_from("<I", data, 40)
    body = data[44:]
    return size, riff, list(struct.unpack("<%dh" % (len(body) // 2), body[: len(body) // 2 * 2]))


def render(song, *options):
    result = plk("render", song, "-", *options)
    if result.returncode != 0:
        raise SystemExit("plk render %s %s: %s" % (song, options, result.stderr.decode()))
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


def info(song):
    result = plk("info", "--json", song)
    if result.returncode != 0:
        raise SystemExit("plk info %s: %s" % (song, result.stderr.decode()))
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


def main():
    global PLK
    PLK = sys.argv[1]
    demo_text = os.path.join(sys.argv[2], "demo.txt")
    with tempfile.TemporaryDirectory() as tmp:
        demo = os.path.join(tmp, "demo.plk")
        result = plk("pack", demo_text, "-o", demo)
        if result.returncode != 0:
            raise SystemExit(result.stderr.decode())
        short = pack(tmp, "short", {0: ("Z   01 .. F   02", "", "", "Z   .. .. .   .."),
                                    3: ("Q   05 80 4   33",),
                                    5: ("", "", "", "B   .. .. D   ..")})
        stopped = pack(tmp, "stopped", {0: ("Z   00 .. .   ..",), 30: ("", "", "", ".   .. .. F   00")})
        check_stream(tmp, demo, short)
        check_refusals(tmp, demo, stopped)
        check_info(tmp, demo, short, stopped)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
