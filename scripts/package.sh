#!/usr/bin/env bash
# Makes the release packages: the plug-in's in_plk-VERSION-x86.zip (the
# stripped DLL, a read-me for users and the licence) and, beside it, the
# Debian package of the native side (scripts/package-deb.sh). The DLL's debug
# information stays beside the zip as in_plk.dll.debug (the DLL names it, so
# a debugger finds it), never in the zip. VERSION is the project's version
# in CMakeLists.txt, the one the plug-in's description shows.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/package.sh [--zip | --deb] [--build-dir DIR] [--deb-build-dir DIR] [--out DIR] [--no-build]

Builds the plug-in with the windows preset and makes in_plk-VERSION-x86.zip
(in_plk.dll stripped, README.txt, LICENSE.txt) and in_plk.dll.debug, the
DLL's debug information, in the output folder; then builds plk and the
GStreamer plug-in for /usr and makes plk_VERSION-1_ARCH.deb beside them.

  --zip               only the zip
  --deb               only the Debian package
  --build-dir DIR     the Windows build to package (default build/windows)
  --deb-build-dir DIR the native build for the Debian package (default build/deb)
  --out DIR           where the packages go (default BUILD/package)
  --no-build          package what is already built in the build folders
TEXT
}

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build/windows
deb_build_dir=$root/build/deb
out_dir=
build=yes
what=both
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir|--deb-build-dir|--out)
      if [ $# -lt 2 ]; then
        echo "package.sh: $1 needs a folder" >&2
        exit 2
      fi
      case $1 in
        --build-dir) build_dir=$2 ;;
        --deb-build-dir) deb_build_dir=$2 ;;
        *) out_dir=$2 ;;
      esac
      shift 2 ;;
    --zip) what=zip; shift ;;
    --deb) what=deb; shift ;;
    --no-build) build=no; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
if [ -d "$build_dir" ]; then build_dir=$(cd "$build_dir" && pwd); fi

version=$(sed -n 's/^project(in_plk VERSION \([0-9][0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "package.sh: no version in the project() line of CMakeLists.txt" >&2
  exit 1
fi

out_dir=${out_dir:-$build_dir/package}
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)

# The Debian package first; it takes its own build and nothing of the zip's.
if [ "$what" != zip ]; then
  deb_args=(--build-dir "$deb_build_dir" --out "$out_dir")
  [ "$build" = yes ] || deb_args+=(--no-build)
  bash "$root/scripts/package-deb.sh" "${deb_args[@]}"
fi
[ "$what" != deb ] || exit 0

if [ "$build" = yes ]; then
  if [ "$build_dir" != "$root/build/windows" ]; then
    echo "package.sh: the windows preset builds into build/windows; use --no-build for $build_dir" >&2
    exit 2
  fi
  (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows --target in_plk -j "$(nproc)")
fi

dll=$build_dir/host/in_plk.dll
if [ ! -f "$dll" ]; then
  echo "package.sh: $dll is not built (run without --no-build)" >&2
  exit 1
fi

name=in_plk-$version-x86
stage=$out_dir/$name
zip_file=$out_dir/$name.zip
rm -rf "$stage" "$zip_file"
mkdir -p "$stage"

# The same DLL gives the same package: binutils and zip take their times
# from SOURCE_DATE_EPOCH (by default the last commit's), order is fixed.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}

# The debug information first, then the DLL without it and with a link to it.
i686-w64-mingw32-objcopy --only-keep-debug "$dll" "$out_dir/in_plk.dll.debug"
i686-w64-mingw32-strip --strip-all -o "$stage/in_plk.dll" "$dll"
(cd "$out_dir" && i686-w64-mingw32-objcopy --add-gnu-debuglink=in_plk.dll.debug "$stage/in_plk.dll")

# Plain text with Windows line ends, for any text viewer there.
to_windows_text() { sed -e 's/\r$//' -e 's/$/\r/' "$1"; }
to_windows_text "$root/resources/package_readme.txt" | sed "s/@VERSION@/$version/g" >"$stage/README.txt"
to_windows_text "$root/LICENSE" >"$stage/LICENSE.txt"

files=(in_plk.dll README.txt LICENSE.txt)
for f in "${files[@]}"; do TZ=UTC touch -d "@$SOURCE_DATE_EPOCH" "$stage/$f"; done
if command -v zip >/dev/null; then
  (cd "$stage" && TZ=UTC zip -q -X -D "$zip_file" "${files[@]}")
else
  (cd "$stage" && TZ=UTC python3 - "$zip_file" "${files[@]}" <<'PY'
import os, sys, time, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name in sys.argv[2:]:
        info = zipfile.ZipInfo(name, time.gmtime(os.path.getmtime(name))[:6])
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(name, "rb") as f:
            z.writestr(info, f.read())
PY
  )
fi

printf 'package:    %s\n' "$zip_file"
printf 'DLL:        %d bytes stripped, %d bytes with debug information\n' \
  "$(stat -c %s "$stage/in_plk.dll")" "$(stat -c %s "$dll")"
printf 'debug file: %s\n' "$out_dir/in_plk.dll.debug"
