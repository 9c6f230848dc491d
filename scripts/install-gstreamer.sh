#!/usr/bin/env bash
# Builds the GStreamer plug-in (libgstplk.so) and installs it with the
# audio/x-plk MIME type, so that gst-play-1.0, GNOME's players and every
# other program that plays through GStreamer's playbin or decodebin play
# .plk songs. Safe to run again: files already in place are left alone.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/install-gstreamer.sh [--system] [--plugin FILE] [--build-dir DIR]

Installs the .plk decoder for GStreamer and the audio/x-plk MIME type.

  (default)        for the current user, no root needed:
                     $XDG_DATA_HOME/gstreamer-1.0/plugins/libgstplk.so
                     $XDG_DATA_HOME/mime/packages/plk.xml
                   ($XDG_DATA_HOME is ~/.local/share when unset)
  --system         for every user (run as root): GStreamer's own plug-in
                   folder, and /usr/local/share/mime
  --plugin FILE    install this libgstplk.so instead of building one
  --build-dir DIR  where to build (default build/gstreamer-install)
  --help           show this help

Then: gst-play-1.0 song.plk
USAGE
}

cd "$(dirname "$0")/.."
source_dir=$PWD
system=no
plugin=
build_dir=build/gstreamer-install
while [ $# -gt 0 ]; do
  case "$1" in
    --system) system=yes ;;
    --plugin) [ $# -ge 2 ] || { echo "install-gstreamer.sh: --plugin needs a file" >&2; exit 2; }
              plugin=$2; shift ;;
    --build-dir) [ $# -ge 2 ] || { echo "install-gstreamer.sh: --build-dir needs a folder" >&2; exit 2; }
                 build_dir=$2; shift ;;
    --help|-h) usage; exit 0 ;;
    *) echo "install-gstreamer.sh: unknown argument '$1'" >&2; echo >&2; usage >&2; exit 2 ;;
  esac
  shift
done

for tool in pkg-config update-mime-database; do
  command -v "$tool" >/dev/null || {
    echo "install-gstreamer.sh: $tool is missing; run scripts/setup.sh as root first" >&2; exit 1; }
done

if [ -z "$plugin" ]; then
  pkg-config --exists gstreamer-1.0 gstreamer-base-1.0 || {
    echo "install-gstreamer.sh: GStreamer's development files are missing (libgstreamer1.0-dev);" \
         "run scripts/setup.sh as root first" >&2; exit 1; }
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPLK_TESTS=OFF -DPLK_GSTREAMER=ON >/dev/null
  cmake --build "$build_dir" --target gstplk
  plugin=$build_dir/gstreamer/libgstplk.so
fi
[ -f "$plugin" ] || { echo "install-gstreamer.sh: no plug-in at $plugin" >&2; exit 1; }

if [ "$system" = yes ]; then
  plugin_dir=$(pkg-config --variable=pluginsdir gstreamer-1.0)
  mime_dir=/usr/local/share/mime
else
  data_home=${XDG_DATA_HOME:-$HOME/.local/share}
  plugin_dir=$data_home/gstreamer-1.0/plugins
  mime_dir=$data_home/mime
fi

# Copies only what differs, so that a second run changes nothing (and
# GStreamer has no reason to scan the plug-in again).
install_file() {
  local from=$1 to_dir=$2 name=$3
  mkdir -p "$to_dir"
  if ! cmp -s "$from" "$to_dir/$name"; then
    install -m 644 "$from" "$to_dir/$name.new"
    mv -f "$to_dir/$name.new" "$to_dir/$name"
    echo "installed $to_dir/$name"
  else
    echo "up to date: $to_dir/$name"
  fi
}

install_file "$plugin" "$plugin_dir" libgstplk.so
install_file "$source_dir/gstreamer/plk.xml" "$mime_dir/packages" plk.xml
update-mime-database "$mime_dir"

echo
echo "Play a song with:  gst-play-1.0 examples/demo.plk"
