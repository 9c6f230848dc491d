"""The hosts a song can be played through, each as its users meet it. A
host's take is the samples it played and the plk render options whose
output they must equal (the plug-in, say, plays whole blocks of one pass).
A host that is not built says so and is left out of the table.
"""
import json
import math
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import plk_testing as T  # noqa: E402

BLOCK = 576  # the plug-in's decode thread writes whole blocks


class NotBuilt(Exception):
    pass


class Refused(Exception):
    """The host refused the song as it is designed to (not a song, damaged)."""


def run(command, env=None, timeout=300):
    return subprocess.run(command, capture_output=True, timeout=timeout,
                          env=dict(os.environ, **(env or {})))


class Host:
    name = "?"

    def take(self, song, work):
        """(samples, plk render options they must match)."""
        raise NotImplementedError


class NativePlk(Host):
    """plk render: the reference."""
    name = "plk render (native)"

    def __init__(self, plk):
        if not os.path.exists(plk):
            raise NotBuilt(plk)
        self.plk = plk

    def render(self, path, options, env=None):
        done = run([self.plk, "render", path, "-"] + options, env=env)
        if done.returncode != 0:
            raise RuntimeError("plk render %s: %s" % (" ".join(options), done.stderr.decode().strip()))
        return T.wav_samples(done.stdout)

    def take(self, song, work):
        return self.render(song.path, song.render_options()), song.render_options()


class WindowsPlk(Host):
    name = "plk.exe under Wine"

    def __init__(self, wine_run, plk_exe):
        if not (os.path.exists(plk_exe) and shutil.which("wine")):
            raise NotBuilt(plk_exe)
        self.wine_run, self.plk_exe = wine_run, plk_exe

    def take(self, song, work):
        done = run(T.wine_command(self.wine_run, self.plk_exe, "render", song.path, "-", *song.render_options()),
                   env={"WINEDEBUG": "-all"})
        if done.returncode != 0:
            raise RuntimeError(done.stderr.decode().strip())
        return T.wav_samples(done.stdout), song.render_options()


class PluginDll(Host):
    """in_plk.dll in the Win32 test host: play-once, so one pass, in whole
    blocks, with the song's mutes set before Play."""
    name = "in_plk.dll in plkhost"

    def __init__(self, wine_run, plkhost, dll, native):
        if not (os.path.exists(plkhost) and os.path.exists(dll)):
            raise NotBuilt(dll)
        self.wine_run, self.plkhost, self.dll, self.native = wine_run, plkhost, dll, native

    def take(self, song, work):
        out = os.path.join(work, "dll.wav")
        command = T.wine_command(self.wine_run, self.plkhost, self.dll, "play", song.path, out,
                                 "--play-once", "1", "--rate", "0")
        if song.mutes:
            command += ["--mute", ",".join(song.mutes)]
        done = run(command, env={"WINEDEBUG": "-all"})
        if done.returncode != 0:
            raise RuntimeError(done.stdout.decode()[-300:] + done.stderr.decode()[-300:])
        with open(out, "rb") as f:
            played = T.wav_samples(f.read())
        one_pass = self.native.render(song.path, ["--loops", "1"])
        blocks = int(math.ceil(len(one_pass) / BLOCK)) * BLOCK
        options = ["--samples", str(blocks)] + (["--mute", ",".join(song.mutes)] if song.mutes else [])
        return played, options


class TerminalPlayer(Host):
    """plk play --no-ui to a device of the run's own ALSA configuration: the
    file plugin writes what the player sends, raw."""
    name = "plk play (ALSA file)"

    def __init__(self, build_native, native):
        self.plk = native.plk
        probe = run([self.plk, "play", "--help"])
        if probe.returncode != 0:
            raise NotBuilt("plk play")

    def take(self, song, work):
        capture = os.path.join(work, "capture.raw")
        config = os.path.join(work, "asound.conf")
        with open(config, "w") as f:
            f.write('pcm.silent { type null }\n'
                    'pcm.capture { type file slave.pcm "silent" file "%s" format "raw" }\n' % capture)
        options = ["--loops", str(song.loops or 1)] if song.samples is None else ["--loops", "0"]
        if song.samples is not None:
            # plk play has no sample count: a song whose clock stops plays
            # its passes up to the stop, as plk render --loops does.
            raise NotTaken("a sample count (plk play plays whole passes)")
        if song.mutes:
            options += ["--mute", ",".join(song.mutes)]
        done = run([self.plk, "play", "--no-ui", "--device", "capture", song.path] + options,
                   env={"ALSA_CONFIG_PATH": config}, timeout=120)
        if done.returncode != 0:
            message = done.stderr.decode().strip()
            if "no song data" in message or "cut short or corrupt" in message:
                raise Refused(message)
            raise RuntimeError(message or "exit %d" % done.returncode)
        with open(capture, "rb") as f:
            return T.samples_of(f.read()), song.render_options()


class NotTaken(Exception):
    """The host has no way to ask for this render."""


NATIVE_HOSTS = [TerminalPlayer]


class GstreamerDecoder(Host):
    """plkdec in a gst-launch-1.0 pipeline, loading the plug-in file
    (filesrc ! plkdec loops=N mute=... ! filesink, raw samples): whole
    passes, or up to where the clock stops when it stops first."""
    name = "GStreamer plkdec"

    def __init__(self, build_native, native):
        self.plugin_dir = os.path.join(build_native, "gstreamer")
        if not (os.path.exists(os.path.join(self.plugin_dir, "libgstplk.so")) and shutil.which("gst-launch-1.0")):
            raise NotBuilt(os.path.join(self.plugin_dir, "libgstplk.so"))
        self.native = native
        self.env = {"GST_PLUGIN_PATH": self.plugin_dir,
                    "GST_REGISTRY": os.path.join(self.plugin_dir, "conformance-registry.bin")}
        # The registry is made once here, before pipelines start side by side:
        # otherwise each of the first ones scans every plug-in the machine has
        # and writes the registry while the others read it.
        run(["gst-inspect-1.0", "plkdec"], env=self.env)

    def expected_options(self, song, loops):
        done = run([self.native.plk, "info", song.path, "--json"])
        info = json.loads(done.stdout) if done.returncode == 0 else {}
        stops_at, ends_before = info.get("clock_stops_at"), info.get("pattern_ends_before_stop")
        if stops_at is not None and ends_before is not None and ends_before < loops:
            options = ["--samples", str(stops_at)]
        else:
            options = ["--loops", str(loops)]
        return options + (["--mute", ",".join(song.mutes)] if song.mutes else [])

    def take(self, song, work):
        loops = song.loops or 1
        out = os.path.join(work, "gst.raw")
        command = ["-q", "filesrc", "location=" + song.path, "!", "plkdec", "loops=%d" % loops]
        if song.mutes:
            command.append("mute=" + "+".join(m.lower() for m in song.mutes))
        command += ["!", "filesink", "location=" + out]
        code, said = T.gst_launch(command, dict(os.environ, **self.env))
        if code != 0:
            if "Cannot play" in said:
                raise Refused(said)
            raise RuntimeError(said[-300:])
        with open(out, "rb") as f:
            return T.samples_of(f.read()), self.expected_options(song, loops)


NATIVE_HOSTS = NATIVE_HOSTS + [GstreamerDecoder]


class WebModule(Host):
    """plk.wasm, the web player's module, through web/render_wav.mjs under
    Node: the page's "Download WAV" for passes, the worklet's playback of the
    looping song for sample counts. It refuses what the page refuses.

    Its reference is native plk on glibc's portable pow and sin: on a CPU
    with FMA glibc takes versions built for it, which round differently in
    the last bit, and a song whose voices run on unbounded (a stopped clock
    with a portamento latched, say) parts from the portable samples there,
    by thousands of samples. The module's libm has glibc's portable pow, and
    gives exactly the portable samples (web/tests/support.js says more)."""
    name = "web module (plk.wasm)"
    reference_env = {"GLIBC_TUNABLES": "glibc.cpu.hwcaps=-AVX2,-FMA"}

    def __init__(self, build_native, native):
        repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        self.script = os.path.join(repo, "web", "render_wav.mjs")
        if not (os.path.exists(os.path.join(repo, "web", "dist", "plk.wasm")) and shutil.which("node")):
            raise NotBuilt(os.path.join(repo, "web", "dist", "plk.wasm"))

    def take(self, song, work):
        done = run(["node", self.script, song.path] + song.render_options())
        if done.returncode != 0:
            said = done.stderr.decode(errors="replace")
            if "no song data found" in said or "cut short or corrupt" in said:
                raise Refused(said)
            raise RuntimeError(said[-300:])
        return T.wav_samples(done.stdout), song.render_options()


NATIVE_HOSTS = NATIVE_HOSTS + [WebModule]
