#!/usr/bin/env python3
"""Cycles per output sample of plk render, beside the floor of the machine.

For each dense song (bench/dense_song*.txt, packed with `plk pack`) and its
--loops 16 length, measures in one run, alternating, RUNS times each:

  render alone    the block renderer in 16384-sample blocks, no file, no
                  start-up: render_benchmark --song=TEXT, BM_RenderBlock
  to a file       plk render SONG OUT.wav --loops 16 (OUT.wav exists: the
                  form a user meets when rendering again)
  to /dev/null    the same to /dev/null: the render and start-up only
  to a pipe       plk render SONG - --loops 16, read by this script
  dd to a file    dd if=REF.wav of=DD.wav bs=32k: the same bytes, copied
                  from the page cache, as the floor of writing a file
  dd to a pipe    dd if=REF.wav bs=32k into a pipe read by this script
  start-up        plk render SONG OUT.wav --samples 0: a header alone

A run's CPU time is the user + system time of the whole process (wait4).
Cycles are the core's: CPU seconds times the clock that render_benchmark's
BM_CoreClock measures with a chain of dependent additions (a virtual
machine may count no cycles itself), over the samples written. The figure
is the median of the runs; the spread is the lowest and highest run.

Checks that every plk output is byte for byte `plk render --exact`.
Targets: the render alone at most 13 cycles per sample on dense_song_3;
the whole process to a file within 1.3 times render alone + dd to a file +
start-up. Exit status 0 when the outputs agree and the targets are met, 1
otherwise (--no-fail: 1 only for a different output or a failed command),
2 for bad arguments. Builds nothing: give the plk of a native build
(cmake --preset native && cmake --build --preset native builds both plk
and bench/render_benchmark). Pin it to cores of an otherwise idle machine:
taskset -c 2 python3 bench/cycles_per_sample.py build/native/tools/plk/plk
"""
import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

BENCH = os.path.dirname(os.path.abspath(__file__))
DENSE_SONGS = sorted(glob.glob(os.path.join(BENCH, "dense_song*.txt")))
LOOPS = 16
DD = ["dd", "bs=32k", "status=none"]
RENDER_ALONE_LIMIT = 13.0      # cycles per sample, on the song below
RENDER_ALONE_SONG = "dense_song_3.txt"
WHOLE_OVER_PARTS = 1.3


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    parser.add_argument("plk", help="the plk program to measure")
    parser.add_argument("--benchmark",
                        help="the render_benchmark program (default: bench/render_benchmark of plk's build tree)")
    parser.add_argument("--runs", type=int, default=15,
                        help="runs of each command, alternating (default: %(default)s)")
    parser.add_argument("--no-fail", action="store_true", help="exit 0 even when a target is missed")
    arguments = parser.parse_args()
    if arguments.runs < 1:
        parser.error("--runs needs at least 1")
    return arguments


def fail(message):
    print("cycles_per_sample: " + message, file=sys.stderr)
    sys.exit(1)


def run_checked(command, **options):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)
    if result.returncode != 0:
        fail("'%s' failed with status %d: %s" % (" ".join(command), result.returncode,
                                                  result.stderr.decode(errors="replace").strip()))
    return result.stdout


def cpu_seconds(command, pipe_output):
    """User + system CPU time of the process running `command`; its standard
    output read and dropped when pipe_output, else /dev/null."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE if pipe_output else subprocess.DEVNULL,
                               stderr=subprocess.PIPE if not pipe_output else subprocess.DEVNULL)
    if pipe_output:
        while os.read(process.stdout.fileno(), 1 << 20):
            pass
        process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        fail("'%s' failed with status %d" % (" ".join(command), os.waitstatus_to_exitcode(status)))
    return usage.ru_utime + usage.ru_stime


def benchmark_medians(benchmark, filter_, runs, extra=()):
    """The median entry of each benchmark that `filter_` selects."""
    output = run_checked([benchmark, "--benchmark_filter=" + filter_, "--benchmark_format=json",
                          "--benchmark_repetitions=%d" % runs, "--benchmark_min_time=0.2"] + list(extra))
    entries = json.loads(output)["benchmarks"]
    runs_of = [entry for entry in entries if entry.get("run_type") == "iteration"]
    medians = [entry for entry in entries if entry.get("aggregate_name") == "median"]
    return medians, runs_of


class Case:
    def __init__(self, label, command, samples, pipe_output=False):
        self.label, self.command, self.samples, self.pipe_output = label, command, samples, pipe_output
        self.times = []

    def cycles(self, ghz, seconds=None):
        return (statistics.median(self.times) if seconds is None else seconds) * ghz * 1e9 / self.samples


def main():
    arguments = parse_arguments()
    plk = os.path.abspath(arguments.plk)
    if not os.path.isfile(plk):
        fail("no plk program at %s (build it: cmake --preset native && cmake --build --preset native)" % plk)
    benchmark = arguments.benchmark or os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(plk))),
                                                    "bench", "render_benchmark")
    if not os.path.isfile(benchmark):
        fail("no render_benchmark at %s (configure with -DPLK_BENCH=ON, as the native preset does, "
             "or give --benchmark)" % benchmark)
    if shutil.which("dd") is None:
        fail("no dd program")

    clock, _ = benchmark_medians(benchmark, "BM_CoreClock", 5)
    ghz = clock[0]["core_ghz"]
    work = tempfile.mkdtemp(prefix="plk-cycles-")
    try:
        songs, cases, different = [], [], []
        for text in DENSE_SONGS:
            name = os.path.basename(text)
            song = os.path.join(work, name + ".plk")
            run_checked([plk, "pack", text, "-o", song])
            reference = os.path.join(work, name + ".exact.wav")
            run_checked([plk, "render", song, reference, "--loops", str(LOOPS), "--exact"])
            samples = (os.path.getsize(reference) - 44) // 2
            to_file = os.path.join(work, name + ".wav")
            dd_file = os.path.join(work, name + ".dd.wav")
            for path in (to_file, dd_file):
                shutil.copyfile(reference, path)  # both outputs exist before the first run
            loops = ["--loops", str(LOOPS)]
            song_cases = {
                "file": Case("to a file", [plk, "render", song, to_file] + loops, samples),
                "null": Case("to /dev/null", [plk, "render", song, os.devnull] + loops, samples),
                "pipe": Case("to a pipe", [plk, "render", song, "-"] + loops, samples, True),
                "dd_file": Case("dd to a file", DD + ["if=" + reference, "of=" + dd_file], samples),
                "dd_pipe": Case("dd to a pipe", DD + ["if=" + reference], samples, True),
                "start": Case("start-up", [plk, "render", song, os.path.join(work, "empty.wav"), "--samples", "0"],
                              samples),
            }
            songs.append((name, text, song_cases))
            cases += song_cases.values()
            # The pipe's bytes, once, against the exact render.
            piped = run_checked([plk, "render", song, "-"] + loops)
            with open(reference, "rb") as exact:
                if piped != exact.read():
                    different.append(name + " to a pipe")

        for round_number in range(arguments.runs):
            for index in range(len(cases)):
                case = cases[(index + round_number) % len(cases)]
                case.times.append(cpu_seconds(case.command, case.pipe_output))

        render_alone = {}
        for name, text, song_cases in songs:
            medians, runs_of = benchmark_medians(benchmark, "BM_RenderBlock/16384", arguments.runs,
                                                 ["--song=" + text])
            per_sample = [entry["per_sample"] for entry in runs_of]
            render_alone[name] = (medians[0]["per_sample"] * ghz * 1e9, min(per_sample) * ghz * 1e9,
                                  max(per_sample) * ghz * 1e9)
            with open(os.path.join(work, name + ".exact.wav"), "rb") as exact:
                expected = exact.read()
            for key in ("file",):
                with open(song_cases[key].command[3], "rb") as written:
                    if written.read() != expected:
                        different.append(name + " " + song_cases[key].label)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    shortfalls = []
    print("%d runs of each, alternating, on CPUs %s; core clock %.3f GHz (BM_CoreClock); --loops %d" %
          (arguments.runs, ",".join(str(c) for c in sorted(os.sched_getaffinity(0))), ghz, LOOPS))
    print("cycles per output sample: median [lowest, highest run]")
    for name, _, song_cases in songs:
        alone, low, high = render_alone[name]
        print()
        print("%s (%d samples)" % (name, song_cases["file"].samples))
        print("  %-14s %7.2f  [%.2f, %.2f]" % ("render alone", alone, low, high))
        for case in song_cases.values():
            print("  %-14s %7.2f  [%.2f, %.2f]   %.2f ms" %
                  (case.label, case.cycles(ghz), case.cycles(ghz, min(case.times)),
                   case.cycles(ghz, max(case.times)), 1000 * statistics.median(case.times)))
        parts = alone + song_cases["dd_file"].cycles(ghz) + song_cases["start"].cycles(ghz)
        whole = song_cases["file"].cycles(ghz)
        print("  to a file over render alone + dd to a file + start-up: %.2f / %.2f = %.2f (target %.1f)" %
              (whole, parts, whole / parts, WHOLE_OVER_PARTS))
        if whole > WHOLE_OVER_PARTS * parts:
            shortfalls.append("%s: to a file %.2f times its parts" % (name, whole / parts))
        if name == RENDER_ALONE_SONG and alone > RENDER_ALONE_LIMIT:
            shortfalls.append("%s: render alone %.2f cycles per sample (target %.0f)" %
                              (name, alone, RENDER_ALONE_LIMIT))
    print()
    for shortfall in shortfalls:
        print("BELOW target: " + shortfall)
    if different:
        print("DIFFERENT from plk render --exact: " + "; ".join(different))
        return 1
    print("every plk output checked is byte for byte plk render --exact")
    return 1 if shortfalls and not arguments.no_fail else 0


if __name__ == "__main__":
    sys.exit(main())
