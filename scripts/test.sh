#!/usr/bin/env bash
# Sets up the machine and runs every test: the native build with ASan and
# UBSan, the native release build (the GStreamer decoder's pipelines, the
# desktop players and plk play's sound and terminal tests among them), the
# Debian package, the Windows build under Wine (plug-in end-to-end tests
# included), the web player under Node and in chromium and firefox-esr,
# the conformance table across every host, the ThreadSanitizer run, the fuzz targets for a
# bounded time and the Play/Stop stress run of the DLL.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
as_root bash scripts/setup.sh

jobs=$(nproc)
# Every ctest test has a time limit (the test presets in CMakePresets.json,
# unless a test sets its own), and the web step has one below, so a test that
# hangs fails the run instead of holding it.
fuzz_seconds=${PLK_FUZZ_SECONDS:-60}
stress_cycles=${PLK_STRESS_CYCLES:-1000}
step() { printf '\n=== %s ===\n' "$*"; }

step "native build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan -j "$jobs"
# The tests labelled terminal_retry may run a second time (tests/tools/
# CMakeLists.txt says why); every other test counts the first time.
ctest --preset native-asan -j "$jobs" --label-exclude '^terminal_retry$'
ctest --preset native-asan -j "$jobs" --label-regex '^terminal_retry$' --repeat until-pass:2

step "native release build"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs" --label-exclude '^terminal_retry$'
ctest --preset native -j "$jobs" --label-regex '^terminal_retry$' --repeat until-pass:2

step "the Debian package of the native side: lintian, installed and removed in a throwaway root"
rm -rf build/deb/package
bash scripts/package.sh --deb --out build/deb/package
python3 tests/desktop/test_debian_package.py build/deb/package/plk_*_"$(dpkg --print-architecture)".deb \
  build/native/tools/plk/plk .

step "Windows i686 build, tests under Wine"
# Make the Wine prefix once, before programs start in it side by side.
WINEDEBUG=-all wineboot --init >/dev/null 2>&1 || true
wineserver -w || true
cmake --preset windows -DPLK_TESTS=ON >/dev/null
cmake --build --preset windows -j "$jobs"
# Dialogs and message boxes need a display; one wineserver serves all tests.
# Under a full machine Wine now and then crashes a test program as it exits,
# after its tests have passed: the tests labelled wine_exit_retry (the
# GoogleTest programs, tests/CMakeLists.txt says why) may run once more, and
# a real fault fails twice; every other test counts the first time.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows -j "$jobs" --label-exclude '^wine_exit_retry$'
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows -j "$jobs" --label-regex '^wine_exit_retry$' \
  --repeat until-pass:2

step "web player: the module under Node, the page in chromium and firefox-esr"
timeout --kill-after=30 1800 bash scripts/test-web.sh build/native/tools/plk/plk

step "every host, the same samples: the conformance table"
xvfb-run -a -s "-screen 0 1024x768x24" \
  python3 tests/conformance/run_conformance.py --build-native build/native --build-windows build/windows \
  --songs "${PLK_CONFORMANCE_SONGS:-12}"

step "ThreadSanitizer run of the tests labelled tsan"
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan -j "$jobs" --target test_programs
ctest --preset native-tsan -j "$jobs" --label-regex '^tsan$'

step "fuzz targets, ${fuzz_seconds} s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash fuzz/run_fuzzers.sh build/fuzz "$fuzz_seconds"

step "Play/Stop stress run of the DLL, ${stress_cycles} cycles"
xvfb-run -a -s "-screen 0 1024x768x24" \
  python3 tests/stress/stress_run.py --build build/windows --cycles "$stress_cycles"

echo
echo "all tests passed"
