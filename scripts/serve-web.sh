#!/usr/bin/env bash
# Builds the web player and serves web/ on this machine with Python's plain
# static server; prints the address, and the example song's link. The
# folder (with web/dist/plk.wasm built) can go on any static host as it is.
#
# usage: scripts/serve-web.sh [PORT]   (default 8044; Ctrl+C stops it)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8044}
bash web/build.sh
demo=$(python3 -c "import sys, urllib.parse; print(urllib.parse.quote(open(sys.argv[1], 'rb').read(), safe='*'))" examples/demo.plk)
echo
echo "The player:       http://localhost:$port/"
echo "The example song: http://localhost:$port/#$demo"
echo "Embedded players: http://localhost:$port/embed_example.html"
echo
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory web
