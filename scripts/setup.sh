#!/usr/bin/env bash
# Installs everything a fresh Debian machine needs to build and test in_plk.
# Safe to run again: packages already present are left as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git python3
  zlib1g-dev googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine32:i386 xvfb xauth
  xmp time zip
  # GStreamer decoder
  libgstreamer1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps shared-mime-info
  # plk play: sound device and terminal
  libasound2-dev alsa-utils libncurses-dev tmux
  # web player: WebAssembly toolchain, zlib's source, Node and a browser
  lld-14 llvm-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
  dpkg-dev nodejs chromium
  # the plug-in set of a usual desktop, which the GStreamer tests must pass beside
  gstreamer1.0-plugins-bad gstreamer1.0-libav
  # the web page in a second browser, with a sound device
  firefox-esr pulseaudio pulseaudio-utils dbus-x11
  # real desktop players, the MIME database's tools and the Debian package's checks
  totem rhythmbox clapper xdg-utils libfile-mimeinfo-perl desktop-file-utils lintian man-db
)

missing=()
have_i386=$(dpkg --print-foreign-architectures | grep -qx i386 && echo yes || echo no)
if [ "$have_i386" = no ]; then
  dpkg --add-architecture i386
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ] || [ "$have_i386" = no ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# zlib for WebAssembly is built from Debian's own source package (apt checks
# its signature); a deb-src entry for the archive this machine uses is added
# once.
bash scripts/fetch-zlib-source.sh

# The browser tests' drivers and axe-core, from the committed lock file (no
# browser download).
bash scripts/install-web-packages.sh
