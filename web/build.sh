#!/usr/bin/env bash
# Builds the browser module with Debian's clang for wasm32 (cmake/wasm32.cmake)
# twice and puts both where the page loads them: web/dist/plk.wasm, for every
# browser, and web/dist/plk_simd.wasm, the same code compiled with 128-bit
# SIMD (-msimd128), which the page takes where the browser validates SIMD.
# SIMD arithmetic on doubles rounds as the scalar one does (and fuses
# nothing), so both give the same samples; web/tests/simd_module.test.js
# checks that they do.
#
# usage: web/build.sh [BUILD_DIR]   (default build/wasm; the SIMD module in
#                                    BUILD_DIR-simd)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/wasm}
[ -f third_party/zlib-src/inflate.c ] || bash scripts/fetch-zlib-source.sh
mkdir -p web/dist
# One build: its directory, SIMD or not (ON/OFF), and the file it becomes.
build_module() {
  local dir=$1 simd=$2 name=$3
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/wasm32.cmake" \
      -DPLK_WASM_SIMD="$simd" >/dev/null
  fi
  cmake --build "$dir" --target plk_wasm >/dev/null
  cp "$dir/web/plk.wasm" "web/dist/$name"
  echo "web/dist/$name: $(stat -c %s "web/dist/$name") bytes"
}
build_module "$build" OFF plk.wasm
build_module "$build-simd" ON plk_simd.wasm
