#!/usr/bin/env python3
"""The release package as a user takes it: scripts/package.sh makes the zip
from the Windows build; it holds the stripped DLL, the read-me and the
licence and nothing else; unpacked into a fresh player's Plugins folder, the
DLL plays the example song through plkhost under Wine exactly as plk render
renders it, and keeps its settings in that folder's plugin.ini.
"""
import argparse
import os
import re
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_plugin_e2e as e2e  # noqa: E402
from test_plugin_e2e import check  # noqa: E402

PACKAGE_FILES = ["in_plk.dll", "README.txt", "LICENSE.txt"]


def make_package(args, out):
    done = subprocess.run(["bash", args.package_script, "--no-build", "--build-dir", args.build, "--out", out],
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
    h = e2e.Harness(args, "package_plays_from_zip")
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
    e2e.check_play_once_run(h, report, played, song, len(once), "demo song from the package")
    with open(os.path.join(plugins, "plugin.ini")) as f:
        settings = f.read().split()
    check(settings == ["[in_plk]", "play_once=1"], "the settings file beside the DLL holds %s" % settings)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for option in ("--package-script", "--build", "--version", "--wine", "--plkhost", "--plk", "--objdump",
                   "--demo", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    return e2e.outcome(lambda: play_from_package(args))


if __name__ == "__main__":
    sys.exit(main())
