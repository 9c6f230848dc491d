#!/usr/bin/env python3
"""CPU time per second of audio of the GStreamer decoder in a whole
pipeline, `filesrc ! plkdec loops=16 ! fakesink`, beside `plk render
--loops 16` of the same song to /dev/null, on the dense bench songs; and,
where GStreamer has it, `openmptdec` with its nearest-sample interpolation
(filter-length=1) to 44100 Hz mono 16-bit on the peer module of the same
length that make_peer_module.py writes, with its CPU over plkdec's.
GStreamer's start-up (registry, plug-in loading) is included, as a user
meets it; it is also measured alone, as `filesrc ! fakesink` of the same
file, and the ratio given without it, which is the decoders' own. Median
of alternating runs; in brackets the lowest and highest of the rounds' own
ratios. PLK_PORTABLE_RENDER=1 measures the render path of processors
without AVX2 and FMA.

usage: gstreamer_speed.py PLK PLUGIN_DIR [RUNS (default 5)]
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LOOPS = 16


def cpu_seconds(command, env):
    """User plus system time of a command (and its children), to the
    microsecond, as /usr/bin/time -f "%U %S" counts it."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s failed" % " ".join(command))
    return usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    plk, plugin_dir = (os.path.abspath(a) for a in sys.argv[1:3])
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 5
    env = dict(os.environ, GST_PLUGIN_PATH=plugin_dir)
    with tempfile.TemporaryDirectory() as tmp:
        env["GST_REGISTRY"] = os.path.join(tmp, "registry.bin")
        peer = None
        if subprocess.run(["gst-inspect-1.0", "openmptdec"], env=env, capture_output=True).returncode == 0:
            module = os.path.join(tmp, "peer.mod")
            subprocess.run([sys.executable, os.path.join(HERE, "make_peer_module.py"), module, "--repeats",
                            str(LOOPS)], check=True)
            peer = ["gst-launch-1.0", "-q", "filesrc", "location=" + module, "!", "openmptdec", "filter-length=1",
                    "!", "audio/x-raw,rate=44100,channels=1,format=S16LE", "!", "fakesink"]
        else:
            print("no openmptdec element: the peer comparison is left out")
        for text in ("dense_song.txt", "dense_song_2.txt", "dense_song_3.txt"):
            song = os.path.join(tmp, text.replace(".txt", ".plk"))
            subprocess.run([plk, "pack", os.path.join(HERE, text), "-o", song], check=True)
            info = json.loads(subprocess.run([plk, "info", song, "--json"], capture_output=True, text=True,
                                             check=True).stdout)
            audio = info["pass_samples"] * LOOPS / 44100
            gst = ["gst-launch-1.0", "-q", "filesrc", "location=" + song, "!", "plkdec", "loops=%d" % LOOPS, "!",
                   "fakesink"]
            render = [plk, "render", song, "/dev/null", "--loops", str(LOOPS)]
            start_up = ["gst-launch-1.0", "-q", "filesrc", "location=" + song, "!", "fakesink"]
            cpu_seconds(gst, env)  # the registry is made once, before timing
            commands = {"gst": gst, "render": render, "start_up": start_up}
            if peer:
                commands["peer"] = peer
            times = {name: [] for name in commands}
            for _ in range(runs):
                for name, command in commands.items():
                    times[name].append(cpu_seconds(command, env))
            gst_cpu = statistics.median(times["gst"])
            render_cpu = statistics.median(times["render"])
            start_up_cpu = statistics.median(times["start_up"])
            print("%s: %.1f s of audio; plkdec %.2f ms CPU per second of audio (%.0fx real time), "
                  "plk render %.2f ms; GStreamer's start-up alone %.1f ms"
                  % (text, audio, 1000 * gst_cpu / audio, audio / gst_cpu, 1000 * render_cpu / audio,
                     1000 * start_up_cpu))
            if peer:
                # The peer module has the same length as 16 passes (make_peer_module.py).
                print("  openmptdec %.2f ms, %s plkdec's; without GStreamer's start-up %s" % (
                    1000 * statistics.median(times["peer"]) / audio,
                    ratio_text(times["peer"], times["gst"]),
                    ratio_text(times["peer"], times["gst"], times["start_up"])))


def ratio_text(slower, faster, start_up=None):
    """Median slower over median faster, each less the median start-up when
    given, and the lowest and highest of the rounds' own ratios (a round's
    runs are neighbours)."""
    less = statistics.median(start_up) if start_up else 0.0
    rounds = [(s - u) / (f - u) for s, f, u in zip(slower, faster, start_up or [0.0] * len(slower)) if f - u > 0]
    median = (statistics.median(slower) - less) / (statistics.median(faster) - less)
    return "%.2fx [%.2f, %.2f]" % (median, min(rounds), max(rounds)) if rounds else "%.2fx" % median


if __name__ == "__main__":
    main()
