#!/usr/bin/env bash
# Builds the GStreamer plug-in (libgstplk.so) and plk, and installs them with
# the audio/x-plk MIME type and a desktop entry that plays songs in plk, so
# that gst-play-1.0, GNOME's players and every other program that plays
# through GStreamer's playbin or decodebin play .plk songs, and a
# double-click on a song plays it. For the user (no root) this is the way
# without the Debian package. Safe to run again: files already in place are
# left alone.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/install-gstreamer.sh [--system] [--plugin FILE] [--plk FILE] [--build-dir DIR]

Installs the .plk decoder for GStreamer, the audio/x-plk MIME type, plk and
a desktop entry that opens songs in 'plk play' in a terminal.

  (default)        for the current user, no root needed:
                     $XDG_DATA_HOME/gstreamer-1.0/plugins/libgstplk.so
                     $XDG_DATA_HOME/mime/packages/plk.xml
                     $XDG_DATA_HOME/applications/plk.desktop
                     ~/.local/bin/plk
                   ($XDG_DATA_HOME is ~/.local/share when unset), and adds
                   audio/x-plk to the installed GStreamer players (Totem,
                   Clapper, Rhythmbox) in $XDG_CONFIG_HOME/mimeapps.list,
                   "Added Associations": a default you chose stays yours
  --system         for every user (run as root): GStreamer's own plug-in
                   folder, /usr/local/bin and /usr/local/share (the Debian
                   package, scripts/package.sh --deb, is the better way)
  --plugin FILE    install this libgstplk.so instead of building one
  --plk FILE       install this plk instead of building one
  --build-dir DIR  where to build (default build/gstreamer-install)
  --help           show this help

Then: gst-play-1.0 song.plk
USAGE
}

# Files named on the command line are the caller's, relative to where it
# runs; the rest is relative to the source tree.
caller_dir=$PWD
cd "$(dirname "$0")/.."
source_dir=$PWD
from_caller() { case $1 in /*) echo "$1" ;; *) echo "$caller_dir/$1" ;; esac; }
system=no
plugin=
plk=
build_dir=build/gstreamer-install
while [ $# -gt 0 ]; do
  case "$1" in
    --system) system=yes ;;
    --plugin) [ $# -ge 2 ] || { echo "install-gstreamer.sh: --plugin needs a file" >&2; exit 2; }
              plugin=$(from_caller "$2"); shift ;;
    --plk) [ $# -ge 2 ] || { echo "install-gstreamer.sh: --plk needs a file" >&2; exit 2; }
           plk=$(from_caller "$2"); shift ;;
    --build-dir) [ $# -ge 2 ] || { echo "install-gstreamer.sh: --build-dir needs a folder" >&2; exit 2; }
                 build_dir=$(from_caller "$2"); shift ;;
    --help|-h) usage; exit 0 ;;
    *) echo "install-gstreamer.sh: unknown argument '$1'" >&2; echo >&2; usage >&2; exit 2 ;;
  esac
  shift
done

for tool in pkg-config update-mime-database; do
  command -v "$tool" >/dev/null || {
    echo "install-gstreamer.sh: $tool is missing; run scripts/setup.sh as root first" >&2; exit 1; }
done

targets=()
[ -n "$plugin" ] || targets+=(gstplk)
[ -n "$plk" ] || targets+=(plk)
if [ "${#targets[@]}" -gt 0 ]; then
  pkg-config --exists gstreamer-1.0 gstreamer-base-1.0 || {
    echo "install-gstreamer.sh: GStreamer's development files are missing (libgstreamer1.0-dev);" \
         "run scripts/setup.sh as root first" >&2; exit 1; }
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPLK_TESTS=OFF -DPLK_GSTREAMER=ON >/dev/null
  cmake --build "$build_dir" --target "${targets[@]}"
  plugin=${plugin:-$build_dir/gstreamer/libgstplk.so}
  plk=${plk:-$build_dir/tools/plk/plk}
fi
[ -f "$plugin" ] || { echo "install-gstreamer.sh: no plug-in at $plugin" >&2; exit 1; }
[ -x "$plk" ] || { echo "install-gstreamer.sh: no plk program at $plk" >&2; exit 1; }

if [ "$system" = yes ]; then
  plugin_dir=$(pkg-config --variable=pluginsdir gstreamer-1.0)
  data_dir=/usr/local/share
  bin_dir=/usr/local/bin
else
  data_dir=${XDG_DATA_HOME:-$HOME/.local/share}
  plugin_dir=$data_dir/gstreamer-1.0/plugins
  bin_dir=$HOME/.local/bin
fi
mime_dir=$data_dir/mime
applications_dir=$data_dir/applications

# Copies only what differs, so that a second run changes nothing (and
# GStreamer has no reason to scan the plug-in again).
install_file() {
  local from=$1 to_dir=$2 name=$3 mode=${4:-644}
  mkdir -p "$to_dir"
  if ! cmp -s "$from" "$to_dir/$name"; then
    install -m "$mode" "$from" "$to_dir/$name.new"
    mv -f "$to_dir/$name.new" "$to_dir/$name"
    echo "installed $to_dir/$name"
  else
    echo "up to date: $to_dir/$name"
  fi
}

# Adds the players to the MIME type's "Added Associations" in a
# mimeapps.list, after those already there. Nothing else in the file
# changes: not the user's default, not a player the user removed from the
# type ("Removed Associations").
add_associations() {
  local list=$1 type=$2
  shift 2
  mkdir -p "$(dirname "$list")"
  [ -f "$list" ] || : >"$list"
  awk -v type="$type" -v players="$*" '
    function section_of(line) { return substr(line, 2, index(line, "]") - 2) }
    function entries_of(line) { return substr(line, length(type) + 2) }
    { lines[NR] = $0 }
    /^\[/ { section = section_of($0) }
    section == "Removed Associations" && index($0, type "=") == 1 {
      n = split(entries_of($0), removed_list, ";")
      for (i = 1; i <= n; i++) removed[removed_list[i]] = 1
    }
    section == "Added Associations" && $0 != "" { added_end = NR }
    section == "Added Associations" && index($0, type "=") == 1 { added_line = NR }
    $0 == "[Added Associations]" { added_end = NR; has_added = 1 }
    END {
      line = added_line ? lines[added_line] : type "="
      sub(/;*$/, "", line)
      split(entries_of(line), have, ";")
      for (i in have) present[have[i]] = 1
      n = split(players, wanted, " ")
      for (i = 1; i <= n; i++)
        if (!(wanted[i] in present) && !(wanted[i] in removed)) line = line (line ~ /=$/ ? "" : ";") wanted[i]
      line = line ";"
      if (line == type "=;") line = ""
      for (i = 1; i <= NR; i++) {
        if (i == added_line) { if (line != "") print line; continue }
        print lines[i]
        if (i == added_end && !added_line && line != "") print line
      }
      if (!has_added && line != "") {
        if (NR > 0 && lines[NR] != "") print ""
        print "[Added Associations]"
        print line
      }
    }' "$list" >"$list.new"
  if cmp -s "$list" "$list.new"; then
    rm -f "$list.new"
    echo "up to date: $list"
  else
    mv -f "$list.new" "$list"
    echo "associated audio/x-plk with $* in $list"
  fi
}

install_file "$plugin" "$plugin_dir" libgstplk.so
install_file "$plk" "$bin_dir" plk 755
install_file "$source_dir/gstreamer/plk.xml" "$mime_dir/packages" plk.xml
update-mime-database "$mime_dir"

# The entry runs the plk just installed, wherever that is on PATH or not.
entry=$(mktemp)
trap 'rm -f "$entry"' EXIT
sed -e "s|^Exec=plk |Exec=$bin_dir/plk |" -e "s|^TryExec=plk$|TryExec=$bin_dir/plk|" \
    "$source_dir/linux/plk.desktop" >"$entry"
install_file "$entry" "$applications_dir" plk.desktop
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$applications_dir"
else
  echo "install-gstreamer.sh: update-desktop-database is missing (desktop-file-utils): the" \
       "desktop entry works, but programs that read only the cache will not offer it" >&2
fi

# The GStreamer players this tree is tested with; their own desktop entries
# do not name audio/x-plk. Players with a list of types of their own that
# ignore the MIME database (Parole) are left out: they cannot play songs.
if [ "$system" = no ]; then
  players=()
  IFS=: read -r -a data_dirs <<<"${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  for player in org.gnome.Totem.desktop com.github.rafostar.Clapper.desktop org.gnome.Rhythmbox3.desktop; do
    for dir in "${data_dirs[@]}"; do
      if [ -f "$dir/applications/$player" ]; then players+=("$player"); break; fi
    done
  done
  if [ "${#players[@]}" -gt 0 ]; then
    add_associations "${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list" audio/x-plk "${players[@]}"
  fi
fi

echo
echo "Play a song with:  gst-play-1.0 examples/demo.plk"
echo "               or: $bin_dir/plk play examples/demo.plk"
