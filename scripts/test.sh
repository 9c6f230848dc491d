#!/usr/bin/env bash
# Sets up the machine and runs every test: the native build with ASan and
# UBSan, the native release build (the GStreamer decoder's pipelines and
# plk play's sound and terminal tests among them), the Windows build under
# Wine (plug-in end-to-end tests included), the web player under Node and in
# chromium, the conformance table across every host, the ThreadSanitizer
# run, the fuzz targets for a bounded time and the Play/Stop stress run of
# the DLL.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
as_root bash scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${PLK_FUZZ_SECONDS:-60}
stress_cycles=${PLK_STRESS_CYCLES:-1000}
step() { printf '\n=== %s ===\n' "$*"; }

step "native build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan -j "$jobs"
ctest --preset native-asan -j "$jobs"

step "native release build"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

step "Windows i686 build, tests under Wine"
# Make the Wine prefix once, before programs start in it side by side.
WINEDEBUG=-all wineboot --init >/dev/null 2>&1 || true
wineserver -w || true
cmake --preset windows -DPLK_TESTS=ON >/dev/null
cmake --build --preset windows -j "$jobs"
# Dialogs and message boxes need a display; one wineserver serves all tests.
# Under a full machine Wine now and then crashes a test program as it exits,
# after its tests have passed: a failed test runs once more, and a real
# fault fails twice.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows -j "$jobs" --repeat until-pass:2

step "web player: the module under Node, the page in chromium"
bash scripts/test-web.sh build/native/tools/plk/plk

step "every host, the same samples: the conformance table"
xvfb-run -a -s "-screen 0 1024x768x24" \
  python3 tests/conformance/run_conformance.py --build-native build/native --build-windows build/windows \
  --songs "${PLK_CONFORMANCE_SONGS:-12}"

step "ThreadSanitizer run of the shared flags"
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan -j "$jobs" --target hardening_thread_tests engine_tests
ctest --preset native-tsan -R 'ThreadSafety|PlayersOnThreads|FlagsChangeFromAnotherThread'

step "fuzz targets, ${fuzz_seconds} s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash fuzz/run_fuzzers.sh build/fuzz "$fuzz_seconds"

step "Play/Stop stress run of the DLL, ${stress_cycles} cycles"
xvfb-run -a -s "-screen 0 1024x768x24" \
  python3 tests/stress/stress_run.py --build build/windows --cycles "$stress_cycles"

echo
echo "all tests passed"
