#!/usr/bin/env python3
"""Side-by-side render speed and memory: plk render against Debian's xmp.

Packs the dense songs (bench/dense_song*.txt: every channel busy, every
effect, several waveforms, drums) with `plk pack` and writes two peer
modules with bench/make_peer_module.py: a short one of one pattern (8.96 s,
one pass of a dense song) and a long one of 16 (143.36 s). Then measures,
in one run, alternating, RUNS times each:

  (a) the default form, `plk render SONG OUT.wav` (one pass), against
      xmp on the short peer module: lengths equal, so start-up weighs on
      both alike;
  (b) `plk render SONG OUT.wav --loops 16` against xmp on the long peer;
  (c) `plk render SONG OUT.wav --samples N` of the same length as (b),
      to show that the loop count costs nothing over a sample count;
  (d) `plk render SONG - --loops 16` to a pipe against xmp writing the
      long peer's WAV to a pipe (-o -), both read by this script.

xmp plays with its cheapest interpolation to a mono 44100 Hz WAV:
    xmp --norc --nocmd -q -m -f 44100 -i nearest -o OUT.wav PEER.mod
A run's CPU time is the user + system time of the whole process (wait4);
the figure compared is the median CPU seconds per second of audio, and a
ratio is xmp's figure over plk's (2.00x: plk takes half xmp's CPU).

Checks that the outputs of (a), (b) and (c) are byte for byte what
`plk render --exact` (one sample at a time, the straightforward way)
writes for the same length. Memory: the peak resident size
(`/usr/bin/time -f %M`) of plk for one pass, 16 passes, a 30-minute
render to a file and to a pipe, and 4096 passes (10 hours) to a pipe.
Two players on two threads: when the render_benchmark program is found
(next to plk in the build tree, or --benchmark), runs its
BM_PlayersSideBySide and gives one player's rate with two threads as a
share of its rate alone; a run allowed only one CPU leaves it out.

Targets: (a) at least 2.4x, (b) at least 2.6x and (d) at least 2.8x xmp
on every song; (b) no slower than
(c) beyond measurement noise (5 %); peaks under 50 MB and flat in the
length (within 2 MB of one pass); two players at least 90 % of one.

Exit status: 0 when every output is identical and every target is met;
1 otherwise (--no-fail: 1 only for a different output or a failed
command); 2 for bad arguments. Builds nothing: give it the plk program
of a build (cmake --preset native && cmake --build --preset native).
Run it on an otherwise idle machine; `taskset -c 0,1 python3 ...` shows
the figures on two cores.
"""
import argparse
import glob
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

BENCH = os.path.dirname(os.path.abspath(__file__))
DENSE_SONGS = sorted(glob.glob(os.path.join(BENCH, "dense_song*.txt")))
PEER_GENERATOR = os.path.join(BENCH, "make_peer_module.py")
SAMPLE_RATE = 44100
LONG_PASSES = 16          # the long peer module repeats its pattern as often
MEMORY_PASSES = 4096
HALF_HOUR_SAMPLES = 30 * 60 * SAMPLE_RATE
TIME = "/usr/bin/time"    # GNU time (Debian: time)

# xmp's CPU per second of audio over plk's: one pass, --loops 16, to a pipe
TARGET_ONE_PASS = 2.4
TARGET_LOOPS = 2.6
TARGET_PIPE = 2.8
LOOPS_NOISE = 1.05        # --loops may take up to 5 % more CPU than --samples
MEMORY_LIMIT_MB = 50.0
MEMORY_FLAT_MB = 2.0
TARGET_THREAD_SHARE = 0.90


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    parser.add_argument("plk", help="the plk program to measure")
    parser.add_argument("--xmp", default="xmp", help="the xmp program (default: %(default)s)")
    parser.add_argument("--runs", type=int, default=9,
                        help="runs of each command, alternating (default: %(default)s)")
    parser.add_argument("--benchmark",
                        help="the render_benchmark program (default: bench/render_benchmark of "
                             "plk's build tree, skipped when there is none)")
    parser.add_argument("--no-memory", action="store_true",
                        help="skip the memory renders (4096 passes take a few seconds)")
    parser.add_argument("--verbose", action="store_true", help="print every run's CPU time")
    parser.add_argument("--no-fail", action="store_true",
                        help="exit 0 even when a speed or memory target is missed")
    arguments = parser.parse_args()
    if arguments.runs < 1:
        parser.error("--runs needs at least 1")
    return arguments


def fail(message):
    print("compare_with_xmp: " + message, file=sys.stderr)
    sys.exit(1)


def describe(command):
    return " ".join(os.path.basename(part) if os.path.isabs(part) else part for part in command)


def run_checked(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        fail("'%s' failed with status %d: %s" % (describe(command), result.returncode,
                                                  result.stderr.decode(errors="replace").strip()))
    return result.stdout


def run_measured(command, pipe_output=False):
    """Runs `command` and returns (usage, bytes it wrote to standard output
    when pipe_output, else None). The usage is wait4's: that child alone."""
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, stdout=subprocess.PIPE if pipe_output else subprocess.DEVNULL,
                                   stderr=errors)
        written = None
        if pipe_output:
            written = 0
            while True:
                block = os.read(process.stdout.fileno(), 1 << 20)
                if not block:
                    break
                written += len(block)
            process.stdout.close()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        error = errors.read().decode(errors="replace").strip()
    if process.returncode != 0:
        fail("'%s' failed with status %d: %s" % (describe(command), process.returncode, error))
    return usage, written


def cpu_seconds(command, pipe_output=False):
    """User + system CPU time of the whole process running `command`."""
    usage, _ = run_measured(command, pipe_output)
    return usage.ru_utime + usage.ru_stime


def peak_resident_kib(command, pipe_output, work):
    """Peak resident size of `command` in KiB, and the bytes it wrote to
    standard output when pipe_output. Measured by /usr/bin/time: wait4's
    ru_maxrss of a child of this script would count the pages of the
    Python process it was forked from, carried across the exec."""
    report = os.path.join(work, "time.txt")
    _, written = run_measured([TIME, "-f", "%M", "-o", report] + command, pipe_output)
    with open(report) as lines:
        last = lines.read().split()[-1:]
    if not last or not last[0].isdigit():
        fail("%s gave no peak size for '%s'" % (TIME, describe(command)))
    return int(last[0]), written


def wav_samples(path):
    """Sample frames of a PCM WAV file, from its fmt and data chunks."""
    with open(path, "rb") as wav:
        data = wav.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail("%s is not a WAV file" % path)
    at = 12
    channels = bits = None
    while at + 8 <= len(data):
        chunk_id, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk_id == b"fmt ":
            channels, rate, _, _, bits = struct.unpack("<HIIHH", data[at + 10:at + 24])
            if rate != SAMPLE_RATE:
                fail("%s is at %d Hz, not %d" % (path, rate, SAMPLE_RATE))
        elif chunk_id == b"data":
            if channels is None:
                fail("%s has its data before its format" % path)
            return min(size, len(data) - at - 8) // (channels * (bits // 8))
        at += 8 + size + (size & 1)
    fail("%s has no data chunk" % path)


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            block_a, block_b = fa.read(1 << 20), fb.read(1 << 20)
            if block_a != block_b:
                return False
            if not block_a:
                return True


class Case:
    """One command measured side by side with the others."""

    def __init__(self, label, command, output, samples, pipe_output=False):
        self.label = label
        self.command = command
        self.output = output
        self.samples = samples
        self.pipe_output = pipe_output
        self.times = []

    def audio_seconds(self):
        return self.samples / SAMPLE_RATE

    def cpu_per_audio_second(self):
        return statistics.median(self.times) / self.audio_seconds()


def ratio(peer, case):
    mine = case.cpu_per_audio_second()
    return peer.cpu_per_audio_second() / mine if mine > 0 else float("inf")


def round_ratio_range(peer, case):
    """The lowest and highest of the rounds' own ratios: each round runs
    every command once, so a round's peer and plk runs are neighbours."""
    rounds = [(p / peer.audio_seconds()) / (c / case.audio_seconds())
              for p, c in zip(peer.times, case.times) if c > 0]
    return (min(rounds), max(rounds)) if rounds else (float("inf"), float("inf"))


def pass_samples(plk, song):
    info = json.loads(run_checked([plk, "info", "--json", song]))
    if not info.get("loops") or not info.get("pass_samples"):
        fail("%s does not loop: a dense song must" % song)
    return info["pass_samples"]


def measure_alternating(cases, runs):
    """Every case once per round, the starting case moving on each round so
    that none always follows the same one."""
    for round_number in range(runs):
        for index in range(len(cases)):
            case = cases[(index + round_number) % len(cases)]
            case.times.append(cpu_seconds(case.command, case.pipe_output))


def render_benchmark_path(arguments, plk):
    if arguments.benchmark:
        if not os.path.isfile(arguments.benchmark):
            fail("no render_benchmark program at %s" % arguments.benchmark)
        return os.path.abspath(arguments.benchmark)
    # plk is BUILD/tools/plk/plk; the benchmark BUILD/bench/render_benchmark.
    guess = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(plk))), "bench", "render_benchmark")
    return guess if os.path.isfile(guess) else None


def players_side_by_side(benchmark):
    """One player's rate (seconds of audio per second) alone and with a
    second player on another thread: medians of the benchmark's repetitions."""
    output = run_checked([benchmark, "--benchmark_filter=PlayersSideBySide", "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"])
    rates = {}
    for entry in json.loads(output)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            rates[entry["threads"]] = entry["x_real_time"]
    if 1 not in rates or 2 not in rates:
        fail("%s gave no median for one and two threads" % benchmark)
    return rates[1], rates[2]


def megabytes(kibibytes):
    """ru_maxrss counts KiB; the targets are in MB of 10^6 bytes."""
    return kibibytes * 1024 / 1e6


def main():
    arguments = parse_arguments()
    plk = os.path.abspath(arguments.plk)
    if not os.path.isfile(plk):
        fail("no plk program at %s (build it: cmake --preset native && cmake --build --preset native)" % plk)
    if len(DENSE_SONGS) < 3:
        fail("bench/ holds %d dense songs, the comparison needs at least 3" % len(DENSE_SONGS))
    xmp = shutil.which(arguments.xmp)
    if xmp is None:
        fail("no xmp program '%s' (Debian: apt-get install xmp; scripts/setup.sh installs it)" % arguments.xmp)
    benchmark = render_benchmark_path(arguments, plk)
    if not arguments.no_memory and not os.access(TIME, os.X_OK):
        fail("no %s to measure memory with (Debian: apt-get install time; scripts/setup.sh installs it), "
             "or give --no-memory" % TIME)

    work = tempfile.mkdtemp(prefix="plk-bench-")
    try:
        peers = {}
        for name, repeats in (("short", 1), ("long", LONG_PASSES)):
            module = os.path.join(work, "peer_%s.mod" % name)
            run_checked([sys.executable, PEER_GENERATOR, module, "--repeats", str(repeats)])
            output = os.path.join(work, "peer_%s.wav" % name)
            command = [xmp, "--norc", "--nocmd", "-q", "-m", "-f", str(SAMPLE_RATE), "-i", "nearest",
                       "-o", output, module]
            run_checked(command)  # once ahead, to learn its length
            peers[name] = Case("xmp -i nearest, %s peer (%dx)" % (name, repeats), command, output,
                               wav_samples(output))
        pipe_command = peers["long"].command[:]
        pipe_command[pipe_command.index("-o") + 1] = "-"
        peers["pipe"] = Case("xmp -i nearest, long peer to a pipe", pipe_command, None, peers["long"].samples, True)

        songs = []
        for number, text in enumerate(DENSE_SONGS):
            song = os.path.join(work, "dense_%d.plk" % number)
            run_checked([plk, "pack", text, "-o", song])
            songs.append((os.path.basename(text), song, pass_samples(plk, song)))

        one_pass, loops, samples, piped = [], [], [], []
        for number, (name, song, length) in enumerate(songs):
            out = lambda form: os.path.join(work, "%s_%d.wav" % (form, number))
            one_pass.append(Case("%s  render (one pass)" % name, [plk, "render", song, out("pass")],
                                 out("pass"), length))
            loops.append(Case("%s  --loops %d" % (name, LONG_PASSES),
                              [plk, "render", song, out("loops"), "--loops", str(LONG_PASSES)],
                              out("loops"), LONG_PASSES * length))
            samples.append(Case("%s  --samples %d" % (name, LONG_PASSES * length),
                                [plk, "render", song, out("samples"), "--samples", str(LONG_PASSES * length)],
                                out("samples"), LONG_PASSES * length))
            piped.append(Case("%s  --loops %d to a pipe" % (name, LONG_PASSES),
                              [plk, "render", song, "-", "--loops", str(LONG_PASSES)], None,
                              LONG_PASSES * length, True))
        cases = [peers["short"]] + one_pass + [peers["long"]] + loops + samples + [peers["pipe"]] + piped
        measure_alternating(cases, arguments.runs)

        different = []
        for number, (name, song, length) in enumerate(songs):
            for case, exact_length in ((one_pass[number], length), (loops[number], LONG_PASSES * length),
                                       (samples[number], LONG_PASSES * length)):
                exact = os.path.join(work, "exact.wav")
                run_checked([plk, "render", song, exact, "--samples", str(exact_length), "--exact"])
                if not same_bytes(case.output, exact):
                    different.append(case.label)

        memory = []
        if not arguments.no_memory:
            name, song, length = songs[0]
            to_file = os.path.join(work, "memory.wav")
            for label, extra, pipe, samples_out in (
                    ("one pass, to a file", [to_file], False, length),
                    ("--loops %d, to a file" % LONG_PASSES, [to_file, "--loops", str(LONG_PASSES)], False,
                     LONG_PASSES * length),
                    ("30 minutes, to a file", [to_file, "--samples", str(HALF_HOUR_SAMPLES)], False,
                     HALF_HOUR_SAMPLES),
                    ("30 minutes, to a pipe", ["-", "--samples", str(HALF_HOUR_SAMPLES)], True, HALF_HOUR_SAMPLES),
                    ("--loops %d, to a pipe" % MEMORY_PASSES, ["-", "--loops", str(MEMORY_PASSES)], True,
                     MEMORY_PASSES * length)):
                peak, written = peak_resident_kib([plk, "render", song] + extra, pipe, work)
                if written is None:
                    written = os.path.getsize(to_file)
                    os.remove(to_file)
                if written != 44 + 2 * samples_out:
                    fail("plk render %s wrote %d bytes, not the %d of a WAV of %d samples" %
                         (" ".join(extra), written, 44 + 2 * samples_out, samples_out))
                memory.append((label, samples_out, peak))

        # Two threads on one CPU would measure the sharing of that CPU.
        threads = players_side_by_side(benchmark) if benchmark and len(os.sched_getaffinity(0)) >= 2 else None
    finally:
        shutil.rmtree(work, ignore_errors=True)

    shortfalls = report(arguments, cases, peers, one_pass, loops, samples, piped, memory, threads, benchmark)
    if different:
        print("DIFFERENT from plk render --exact: " + "; ".join(different))
        return 1
    print("every plk output is byte for byte plk render --exact of the same length")
    if shortfalls and not arguments.no_fail:
        return 1
    return 0


def report(arguments, cases, peers, one_pass, loops, samples, piped, memory, threads, benchmark):
    """Prints the figures; returns the targets missed."""
    shortfalls = []

    def target(met, text):
        print("  %-5s %s" % ("ok" if met else "BELOW", text))
        if not met:
            shortfalls.append(text)

    print("%d runs of each command, alternating, on %d CPUs; CPU = user + sys of the whole process" %
          (arguments.runs, len(os.sched_getaffinity(0))))
    print()
    print("%-40s %9s %9s %12s %8s  %s" % ("", "audio s", "CPU s", "CPU/audio s", "xmp/plk",
                                           "lowest and highest round"))
    peer_of = {id(case): peers["short"] for case in one_pass}
    peer_of.update({id(case): peers["long"] for case in loops + samples})
    peer_of.update({id(case): peers["pipe"] for case in piped})
    for case in cases:
        line = "%-40s %9.3f %9.4f %12.7f" % (case.label, case.audio_seconds(), statistics.median(case.times),
                                             case.cpu_per_audio_second())
        if id(case) in peer_of:
            line += " %7.2fx  [%.2f, %.2f]" % ((ratio(peer_of[id(case)], case),) +
                                               round_ratio_range(peer_of[id(case)], case))
        print(line)
        if arguments.verbose:
            print("%40s runs: %s" % ("", " ".join("%.4f" % t for t in case.times)))
    print()
    print("equal lengths: one pass %d samples (%.3f s), short peer %d samples (%.3f s); "
          "--loops %d %d samples (%.3f s), long peer %d samples (%.3f s)" %
          (one_pass[0].samples, one_pass[0].audio_seconds(), peers["short"].samples,
           peers["short"].audio_seconds(), LONG_PASSES, loops[0].samples, loops[0].audio_seconds(),
           peers["long"].samples, peers["long"].audio_seconds()))

    if memory:
        print()
        print("peak resident size of plk render (/usr/bin/time -f %M):")
        for label, samples_out, peak in memory:
            print("  %-28s %12d samples %9.3f h  %7.2f MB" %
                  (label, samples_out, samples_out / SAMPLE_RATE / 3600, megabytes(peak)))

    if threads:
        alone, beside = threads
        print()
        print("two players on two threads (%s, BM_PlayersSideBySide, median of 5):" % os.path.basename(benchmark))
        print("  one player alone %.0fx real time; each of two side by side %.0fx real time: %.1f %%" %
              (alone, beside, 100.0 * beside / alone))
    elif benchmark:
        print()
        print("two players on two threads: skipped (this run has one CPU; taskset -c 0,1 gives it two)")
    else:
        print()
        print("two players on two threads: skipped (no render_benchmark in plk's build tree; "
              "give --benchmark, or build with -DPLK_BENCH=ON)")

    print()
    print("targets:")
    for group, peer, goal in ((one_pass, "short", TARGET_ONE_PASS), (loops, "long", TARGET_LOOPS),
                              (piped, "pipe", TARGET_PIPE)):
        for case in group:
            target(ratio(peers[peer], case) >= goal, "%s: %.2fx %s (target %.1fx)" %
                   (case.label, ratio(peers[peer], case), peers[peer].label, goal))
    for loop_case, sample_case in zip(loops, samples):
        share = loop_case.cpu_per_audio_second() / sample_case.cpu_per_audio_second()
        target(share <= LOOPS_NOISE, "%s takes %.2f times the CPU of --samples (no slower: at most %.2f)" %
               (loop_case.label, share, LOOPS_NOISE))
    if memory:
        peaks = [peak for _, _, peak in memory]
        target(megabytes(max(peaks)) < MEMORY_LIMIT_MB, "largest peak %.2f MB (target under %.0f MB)" %
               (megabytes(max(peaks)), MEMORY_LIMIT_MB))
        growth = megabytes(max(peaks) - peaks[0])
        target(growth <= MEMORY_FLAT_MB, "flat: the largest peak is %.2f MB over one pass's (at most %.0f MB)" %
               (growth, MEMORY_FLAT_MB))
    if threads:
        alone, beside = threads
        target(beside >= TARGET_THREAD_SHARE * alone, "two players each at %.1f %% of one alone (target %.0f %%)" %
               (100.0 * beside / alone, 100 * TARGET_THREAD_SHARE))
    return shortfalls


if __name__ == "__main__":
    sys.exit(main())
