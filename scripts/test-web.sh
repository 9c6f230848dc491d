#!/usr/bin/env bash
# The web player's tests: builds plk.wasm (web/build.sh), then runs the Node
# tests of the module and the worklet against the native plk, and the page
# in Debian's chromium and firefox-esr (web/tests/*.test.js; firefox plays
# into a PulseAudio null sink of its own). Screenshots of the page go to
# build/web-artifacts/.
#
# usage: scripts/test-web.sh [PLK]
#   PLK  the native plk to compare with (default: $PLK, else
#        build/native/tools/plk/plk, which scripts/test.sh builds)
set -euo pipefail
cd "$(dirname "$0")/.."
plk=${1:-${PLK:-build/native/tools/plk/plk}}
if [ ! -x "$plk" ]; then
  echo "test-web: no native plk at '$plk'; build it with" >&2
  echo "  cmake --preset native && cmake --build --preset native --target plk" >&2
  exit 1
fi
bash web/build.sh
# scripts/setup.sh installs the browser drivers; a clone that skipped it gets
# them here, from the committed lock file (it downloads no browser).
bash scripts/install-web-packages.sh
PLK=$(realpath "$plk") PLK_WEB_ARTIFACTS="$PWD/build/web-artifacts" node --test web/tests/
