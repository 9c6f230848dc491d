#!/usr/bin/env bash
# Sets up the machine, builds in_plk.dll and plays the bundled example song
# through the real DLL in the test host under Wine, into out/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
as_root bash scripts/setup.sh

jobs=$(nproc)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target in_plk plkhost

mkdir -p out/ini
# Make the Wine prefix once, before programs start in it side by side.
WINEDEBUG=-all wineboot --init >/dev/null 2>&1 || true
wineserver -w || true
# Wine's own helper processes end with the display: wait for them first.
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  WINEDEBUG=-all wine build/windows/tools/plkhost/plkhost.exe build/windows/host/in_plk.dll \
    play examples/demo.plk out/demo.wav --ini-dir out/ini --play-once 1 --rate 0
  status=$?
  wineserver -w
  exit $status'

echo
echo "The plug-in:   build/windows/host/in_plk.dll"
echo "The rendering: out/demo.wav"
