#!/usr/bin/env bash
# Builds the browser module with Debian's clang for wasm32 (cmake/wasm32.cmake)
# and puts it where the page loads it: web/dist/plk.wasm.
#
# usage: web/build.sh [BUILD_DIR]   (default build/wasm)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/wasm}
[ -f third_party/zlib-src/inflate.c ] || bash scripts/fetch-zlib-source.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/wasm32.cmake" >/dev/null
fi
cmake --build "$build" --target plk_wasm >/dev/null
mkdir -p web/dist
cp "$build/web/plk.wasm" web/dist/plk.wasm
echo "web/dist/plk.wasm: $(stat -c %s web/dist/plk.wasm) bytes"
