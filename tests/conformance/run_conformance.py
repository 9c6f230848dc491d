#!/usr/bin/env python3
"""Every host, the same samples: renders one set of songs through every host
the build has and prints one table, host by song.

Each cell says how the host's samples compare with native `plk render`:
  exact        every sample the same
  1u xN @a,b   N samples differ by one unit (where a platform's maths
               library rounds pow or sin differently in the last bit), at
               the places listed (the first few)
  DIFF @s d    different: first at sample s, largest difference d
  refused      the host refused a file that holds no song or broken data,
               as it is designed to (the plug-in and plk play such files)
  -            the host does not take this render (see its note)
Songs whose voices climb above the sample rate are their own class: there a
one-ulp difference in pow moves a phase anywhere, so hosts on other maths
libraries may differ by much more than one unit; they are reported with
their figures and do not fail the run.

Exit status 1 when any other song differs by more than one unit on any host.

usage: run_conformance.py --build-native DIR [--build-windows DIR] [--songs N] [--seed S]
"""
import argparse
import concurrent.futures
import os
import random
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import hosts as H  # noqa: E402
import plk_testing as T  # noqa: E402
import songs as S  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
SHOWN_PLACES = 3


def compare(got, want):
    """(class, text, failing) of a host's samples against the reference."""
    if len(got) != len(want):
        return "diff", "DIFF len %d/%d" % (len(got), len(want)), True
    places = [i for i, (a, b) in enumerate(zip(got, want)) if a != b]
    if not places:
        return "exact", "exact", False
    largest = max(abs(got[i] - want[i]) for i in places)
    if largest == 1:
        shown = ",".join(str(i) for i in places[:SHOWN_PLACES]) + ("..." if len(places) > SHOWN_PLACES else "")
        return "one", "1u x%d @%s" % (len(places), shown), False
    return "diff", "DIFF @%d d%d (x%d)" % (places[0], largest, len(places)), True


def judge(native, song, host, work):
    """(class, cell text, failing) of one song on one host."""
    folder = tempfile.mkdtemp(dir=work)
    try:
        got, options = host.take(song, folder)
        # A host may name the native run it must equal (see WebModule).
        kind, text, failing = compare(got, native.render(song.path, options, getattr(host, "reference_env", None)))
    except H.NotTaken as why:
        kind, text, failing = "n/a", "-", False
    except H.Refused as why:
        kind, text, failing = "refused", "refused", False
        if song.kind != S.ODD:
            kind, text, failing = "diff", "REFUSED: %s" % why, True
    except Exception as error:  # a crash, a timeout: the host failed this song
        lines = str(error).strip().splitlines() or [type(error).__name__]
        kind, text, failing = "diff", "FAILED: %s" % lines[-1][:60], True
    if song.kind == S.ABOVE_RATE:
        failing = False
    return kind, text, failing


def make_hosts(args):
    native = H.NativePlk(os.path.join(args.build_native, "tools", "plk", "plk"))
    found, notes = [native], []
    wine_run = os.path.join(REPO, "cmake", "wine-run.sh")
    candidates = []
    if args.build_windows:
        win = args.build_windows
        candidates += [
            lambda: H.WindowsPlk(wine_run, os.path.join(win, "tools", "plk", "plk.exe")),
            lambda: H.PluginDll(wine_run, os.path.join(win, "tools", "plkhost", "plkhost.exe"),
                                os.path.join(win, "host", "in_plk.dll"), native),
        ]
    for extra in getattr(H, "NATIVE_HOSTS", []):
        candidates.append(lambda extra=extra: extra(args.build_native, native))
    for make in candidates:
        try:
            found.append(make())
        except H.NotBuilt as missing:
            notes.append("not built, left out: %s" % missing)
    return native, found, notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-native", required=True, help="the native build folder")
    parser.add_argument("--build-windows", help="the Windows build folder (plk.exe, the DLL, plkhost)")
    parser.add_argument("--songs", type=int, default=6, help="random songs (default %(default)s)")
    parser.add_argument("--seed", type=int, default=None, help="the random songs' seed (default: random)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    native, hosts, notes = make_hosts(args)
    songs = S.all_songs(os.path.join(REPO, "examples"), seed, args.songs)
    print("seed %d, %d songs, hosts: %s" % (seed, len(songs), "; ".join(h.name for h in hosts)))
    for note in notes:
        print(note)
    failures = 0
    tally = {}
    with T.temporary_folder("plk-conformance-") as work:
        for song in songs:
            song.path = os.path.join(work, song.name + ".plk")
            with open(song.path, "wb") as f:
                f.write(song.data)
        # Hosts under Wine spend seconds starting: play songs side by side.
        jobs = [(song, host) for song in songs for host in hosts[1:]]
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda job: judge(native, job[0], job[1], work), jobs))
        rows = []
        for song in songs:
            cells = []
            for (job_song, host), (kind, text, failing) in zip(jobs, results):
                if job_song is not song:
                    continue
                failures += failing
                tally[(host.name, song.kind, kind)] = tally.get((host.name, song.kind, kind), 0) + 1
                cells.append(text)
            rows.append((song, cells))
        print_table(hosts[1:], rows)
    print()
    print("summary, host by song class:")
    for (host, kind, result), count in sorted(tally.items()):
        print("  %-28s %-22s %-8s %d" % (host, kind, result, count))
    print("%d passed, %d failed" % (len(songs) * (len(hosts) - 1) - failures, failures))
    return 1 if failures else 0


def print_table(hosts, rows):
    width = max(len(song.name) for song, _ in rows) + 2
    columns = [max([len(h.name)] + [len(cells[i]) for _, cells in rows]) + 2 for i, h in enumerate(hosts)]
    print()
    print("song".ljust(width) + "class".ljust(24) + "".join(h.name.ljust(w) for h, w in zip(hosts, columns)))
    for song, cells in rows:
        print(song.name.ljust(width) + song.kind.ljust(24) + "".join(c.ljust(w) for c, w in zip(cells, columns)))
        print("".ljust(width) + ("  " + song.describe()))


if __name__ == "__main__":
    sys.exit(main())
