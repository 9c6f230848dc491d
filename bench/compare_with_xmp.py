#!/usr/bin/env python3
"""Side-by-side render speed: plk render against Debian's xmp.

Packs bench/dense_song.txt with `plk pack`, renders 143.36 s of it with
`plk render --samples 6322176`, and runs xmp on the peer module (a dense
4-channel module of the same length) with its cheapest interpolation, as
the peer's README gives the command. The two alternate, RUNS times each;
each run's CPU time is the user + system time of the whole process. Prints
the median CPU seconds per second of audio of both and their ratio, and
checks that plk's output is byte for byte what `plk render --exact` (one
renderSample call per sample, the straightforward computation) writes.

Exit status: 0 when the output is identical and plk is at least 1.5 times
as fast as xmp per second of audio; 1 otherwise (--no-fail: 1 only for a
different output or a failed command); 2 for bad arguments.

Builds nothing: give it the plk program to measure.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PEER = os.path.join(os.path.dirname(REPO), "shared", "bench", "peer4ch.mod")
DENSE_SONG = os.path.join(REPO, "bench", "dense_song.txt")
SAMPLE_RATE = 44100
PLK_SAMPLES = 6322176  # 143.36 s
TARGET_RATIO = 1.5


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    parser.add_argument("plk", help="the plk program to measure")
    parser.add_argument("--peer", default=DEFAULT_PEER,
                        help="the peer module (default: %(default)s)")
    parser.add_argument("--xmp", default="xmp", help="the xmp program (default: %(default)s)")
    parser.add_argument("--runs", type=int, default=9, help="runs of each program (default: %(default)s)")
    parser.add_argument("--no-fail", action="store_true",
                        help="exit 0 even when plk is below the target speed")
    arguments = parser.parse_args()
    if arguments.runs < 1:
        parser.error("--runs needs at least 1")
    return arguments


def fail(message):
    print("compare_with_xmp: " + message, file=sys.stderr)
    sys.exit(1)


def run_checked(command):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if result.returncode != 0:
        fail("'%s' failed with status %d: %s" % (" ".join(command), result.returncode,
                                                  result.stderr.decode(errors="replace").strip()))


def cpu_seconds(command):
    """User + system CPU time of the whole process running `command`."""
    with open(os.devnull, "wb") as null, tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, stdout=null, stderr=errors)
        # wait4 reports the resource use of that child alone.
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        error = errors.read().decode(errors="replace").strip()
    if process.returncode != 0:
        fail("'%s' failed with status %d: %s" % (" ".join(command), process.returncode, error))
    return usage.ru_utime + usage.ru_stime


def wav_seconds(path):
    """Length of a PCM WAV file in seconds, from its fmt and data chunks."""
    with open(path, "rb") as wav:
        data = wav.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail("%s is not a WAV file" % path)
    at = 12
    channels = rate = bits = None
    while at + 8 <= len(data):
        chunk_id, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk_id == b"fmt ":
            channels, rate, _, _, bits = struct.unpack("<HIIHH", data[at + 10:at + 24])
        elif chunk_id == b"data":
            if channels is None:
                fail("%s has its data before its format" % path)
            size = min(size, len(data) - at - 8)
            return size / (channels * (bits // 8) * rate)
        at += 8 + size + (size & 1)
    fail("%s has no data chunk" % path)


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def main():
    arguments = parse_arguments()
    plk = os.path.abspath(arguments.plk)
    for path, what in ((plk, "plk program"), (arguments.peer, "peer module"), (DENSE_SONG, "dense song text")):
        if not os.path.isfile(path):
            fail("no %s at %s" % (what, path))
    if shutil.which(arguments.xmp) is None:
        fail("no xmp program '%s' (Debian: apt-get install xmp)" % arguments.xmp)

    work = tempfile.mkdtemp(prefix="plk-bench-")
    try:
        song = os.path.join(work, "dense.plk")
        plk_out = os.path.join(work, "plk.wav")
        exact_out = os.path.join(work, "exact.wav")
        peer_out = os.path.join(work, "peer.wav")
        run_checked([plk, "pack", DENSE_SONG, "-o", song])
        render = [plk, "render", song, plk_out, "--samples", str(PLK_SAMPLES)]
        peer = [arguments.xmp, "--norc", "--nocmd", "-q", "-m", "-f", str(SAMPLE_RATE), "-i", "nearest",
                "-o", peer_out, os.path.abspath(arguments.peer)]

        plk_times, peer_times = [], []
        for _ in range(arguments.runs):
            plk_times.append(cpu_seconds(render))
            peer_times.append(cpu_seconds(peer))

        run_checked([plk, "render", song, exact_out, "--samples", str(PLK_SAMPLES), "--exact"])
        identical = same_bytes(plk_out, exact_out)
        plk_audio = PLK_SAMPLES / SAMPLE_RATE
        peer_audio = wav_seconds(peer_out)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    plk_per_second = statistics.median(plk_times) / plk_audio
    peer_per_second = statistics.median(peer_times) / peer_audio
    ratio = peer_per_second / plk_per_second if plk_per_second > 0 else float("inf")
    print("runs: %d of each, alternating; CPU = user + sys of the whole process" % arguments.runs)
    print("plk render: %.2f s of audio, median %.4f s CPU (runs %s)" %
          (plk_audio, statistics.median(plk_times), " ".join("%.3f" % t for t in plk_times)))
    print("xmp -i nearest: %.2f s of audio, median %.4f s CPU (runs %s)" %
          (peer_audio, statistics.median(peer_times), " ".join("%.3f" % t for t in peer_times)))
    print("CPU seconds per second of audio: plk %.6f, xmp %.6f" % (plk_per_second, peer_per_second))
    print("plk is %.2f times as fast as xmp per second of audio (target %.1f)" % (ratio, TARGET_RATIO))
    print("plk output %s the --exact render" % ("is byte for byte" if identical else "DIFFERS from"))
    if not identical:
        return 1
    if ratio < TARGET_RATIO and not arguments.no_fail:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
