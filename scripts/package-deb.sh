#!/usr/bin/env bash
# Makes the Debian package of the native side, plk_VERSION-1_ARCH.deb: plk,
# the GStreamer plug-in, the audio/x-plk MIME type, the desktop entry and
# plk's manual page, as the CMake install rules lay them out under /usr.
# The dependencies are what dpkg-shlibdeps finds the programs link. No
# maintainer scripts: the MIME database, the desktop entries' cache and
# the manual's index are brought up to date by the triggers of the
# packages that own them, on install and on removal alike.
# scripts/package.sh calls this; VERSION is the project's version.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/package-deb.sh [--build-dir DIR] [--out DIR] [--no-build]

Builds plk and the GStreamer plug-in for /usr and makes plk_VERSION-1_ARCH.deb
in the output folder.

  --build-dir DIR   the build to package (default build/deb)
  --out DIR         where the package goes (default BUILD/package)
  --no-build        package what is already built in the build folder
TEXT
}

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build/deb
out_dir=
build=yes
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir|--out)
      if [ $# -lt 2 ]; then
        echo "package-deb.sh: $1 needs a folder" >&2
        exit 2
      fi
      if [ "$1" = --build-dir ]; then build_dir=$2; else out_dir=$2; fi
      shift 2 ;;
    --no-build) build=no; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "package-deb.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags; do
  command -v "$tool" >/dev/null || {
    echo "package-deb.sh: $tool is missing (dpkg-dev); run scripts/setup.sh as root first" >&2; exit 1; }
done

version=$(sed -n 's/^project(in_plk VERSION \([0-9][0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "package-deb.sh: no version in the project() line of CMakeLists.txt" >&2
  exit 1
fi
deb_version=$version-1
arch=$(dpkg --print-architecture)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}

if [ "$build" = yes ]; then
  # Debian's hardening flags, all of them; the project's own flags (no
  # contraction) stay.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  (cd "$root" &&
   ldflags=$(dpkg-buildflags --get LDFLAGS) &&
   cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
         -DPLK_TESTS=OFF -DPLK_GSTREAMER=ON \
         -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
         -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
         -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null &&
   cmake --build "$build_dir" --target plk gstplk)
fi
if [ ! -f "$build_dir/CMakeCache.txt" ] || ! grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$build_dir/CMakeCache.txt"; then
  echo "package-deb.sh: $build_dir is not a build for /usr (run without --no-build)" >&2
  exit 1
fi

out_dir=${out_dir:-$build_dir/package}
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
deb=$out_dir/plk_${deb_version}_$arch.deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
umask 022

DESTDIR=$stage cmake --install "$build_dir" >/dev/null
plugin=$(find "$stage/usr/lib" -name libgstplk.so)
[ -x "$stage/usr/bin/plk" ] && [ -n "$plugin" ] || {
  echo "package-deb.sh: the install rules gave no plk or no plug-in" >&2; exit 1; }
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/plk" "$plugin"
gzip -9n "$stage/usr/share/man/man1/plk.1"

doc=$stage/usr/share/doc/plk
mkdir -p "$doc"
# The years of the project's history, for the copyright notice.
first_year=$(git -C "$root" log --max-parents=0 --format=%cd --date=format:%Y 2>/dev/null | sort | sed -n 1p || true)
last_year=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y)
years=${first_year:-$last_year}
[ "$years" = "$last_year" ] || years=$years-$last_year
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: in_plk"
  echo
  echo "Files: *"
  echo "Copyright: $years the in_plk authors"
  echo "License: MIT"
  sed -e '1,/^Permission/{/^Permission/!d}' -e 's/^$/./' -e 's/^/ /' "$root/LICENSE"
} >"$doc/copyright"
changelog_date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
printf 'plk (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- in_plk developers <dev@in-plk.invalid>  %s\n' \
  "$deb_version" "$version" "$changelog_date" | gzip -9n >"$doc/changelog.Debian.gz"

overrides=$stage/usr/share/lintian/overrides
mkdir -p "$overrides"
cat >"$overrides/plk" <<'OVERRIDES'
# Not made for Debian's archive: there is no request for packaging to close.
plk: initial-upload-closes-no-bugs
OVERRIDES

# dpkg-shlibdeps reads a source package's control file; an empty one will do.
mkdir -p "$work/debian"
: >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O "$stage/usr/bin/plk" "$plugin" 2>"$work/shlibdeps.log" |
          sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; exit 1; }
# plk play loads ALSA's library when it opens a device rather than linking
# it, so dpkg-shlibdeps cannot see it.
depends="$depends, libasound2"

mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: plk
Version: $deb_version
Architecture: $arch
Maintainer: in_plk developers <dev@in-plk.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Recommends: gstreamer1.0-plugins-base
Suggests: totem | rhythmbox | clapper, gstreamer1.0-tools
Section: sound
Priority: optional
Description: player for Plonkbox 2 tracker songs, and their GStreamer decoder
 plk plays Plonkbox 2 songs (.plk) in the terminal with the pattern on
 screen, renders them to WAV files, tells their length and what they use,
 dumps their pattern as text and packs text into song files.
 .
 The GStreamer plug-in lets every program that plays through GStreamer
 play songs: gst-play-1.0, Totem, Rhythmbox, Clapper. The package also
 declares the audio/x-plk MIME type and a desktop entry, so that a
 double-click on a song plays it.
CONTROL
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/usr/bin/plk"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
printf 'Debian package: %s\n' "$deb"
printf 'depends on:     %s\n' "$depends"
