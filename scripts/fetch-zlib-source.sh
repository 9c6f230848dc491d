#!/usr/bin/env bash
# Unpacks Debian's zlib source package into third_party/zlib-src (not
# committed) for the WebAssembly build. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=third_party/zlib-src
[ -f "$dest/inflate.c" ] && exit 0

sources=/etc/apt/sources.list.d/plk-deb-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  # The same archive and suites as the machine's own binary entries.
  uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1 | awk '{print $2}')
  suite=$(grep -h '^Suites:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1 | awk '{print $2}')
  uri=${uri:-http://deb.debian.org/debian}
  suite=${suite:-bookworm}
  cat >"$sources" <<SRC
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get update -q
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -q zlib >/dev/null)
src=$(find "$work" -maxdepth 1 -type d -name 'zlib-*' | head -1)
[ -f "$src/inflate.c" ] || { echo "fetch-zlib-source: no zlib source unpacked" >&2; exit 1; }
mkdir -p third_party
rm -rf "$dest"
cp -a "$src" "$dest"
