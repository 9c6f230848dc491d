#!/usr/bin/env bash
# Makes the release package of the plug-in, in_plk-VERSION-x86.zip: the
# stripped DLL, a read-me for users and the licence. The DLL's debug
# information stays beside the zip as in_plk.dll.debug (the DLL names it, so
# a debugger finds it), never in the zip. VERSION is the project's version
# in CMakeLists.txt, the one the plug-in's description shows.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/package.sh [--build-dir DIR] [--out DIR] [--no-build]

Builds the plug-in with the windows preset and makes in_plk-VERSION-x86.zip
(in_plk.dll stripped, README.txt, LICENSE.txt) and in_plk.dll.debug, the
DLL's debug information, in the output folder.

  --build-dir DIR   the Windows build to package (default build/windows)
  --out DIR         where the zip and the debug file go (default BUILD/package)
  --no-build        package the DLL already built in the build folder
TEXT
}

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build/windows
out_dir=
build=yes
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir|--out)
      if [ $# -lt 2 ]; then
        echo "package.sh: $1 needs a folder" >&2
        exit 2
      fi
      if [ "$1" = --build-dir ]; then build_dir=$2; else out_dir=$2; fi
      shift 2 ;;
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

out_dir=${out_dir:-$build_dir/package}
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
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
