#!/usr/bin/env bash
# Replaces the corpus kept in the repository (fuzz/corpus/TARGET) with a
# minimal one: each target merges what its kept corpus, its last run's work
# corpus (BUILD_DIR/fuzz/work/TARGET, from run_fuzzers.sh) and the build's
# seeds reach into an empty directory, keeping one small input for every
# code edge any of them reaches (edges only, not hit counts, which a run
# finds again in seconds), so the kept corpus stays a few dozen files.
#
# Usage: fuzz/minimise_corpus.sh BUILD_DIR [TARGET...]
#   BUILD_DIR  the fuzz build the runs were made with
#   TARGET     only these targets (default: every target in the build)
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  # The comment block at the top of this file.
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
  exit 0
fi
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [TARGET...] (see --help)" >&2
  exit 2
fi
build_dir=$1
shift
fuzz_dir="$build_dir/fuzz"
source_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=fuzz/targets.sh
. "$source_dir/targets.sh"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${FUZZ_TARGETS[@]}"); fi
export UBSAN_OPTIONS="halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

for target in "${targets[@]}"; do
  if ! kind=$(seed_kind "$target"); then
    echo "$0: no fuzz target named '$target' (the targets: ${FUZZ_TARGETS[*]})" >&2
    exit 2
  fi
  if [ ! -x "$fuzz_dir/$target" ]; then
    echo "$0: $fuzz_dir/$target is missing; build the fuzz configuration first" >&2
    exit 2
  fi
  kept="$source_dir/corpus/$target"
  merged=$(mktemp -d)
  inputs=()
  for dir in "$kept" "$fuzz_dir/work/$target" "$fuzz_dir/seeds/$kind"; do
    if [ -d "$dir" ]; then inputs+=("$dir"); fi
  done
  if ! "$fuzz_dir/$target" -merge=1 -use_counters=0 -max_len=8192 -timeout=20 "$merged" "${inputs[@]}" \
       >"$merged.log" 2>&1; then
    echo "$0: merging the corpus of $target failed; see $merged.log" >&2
    exit 1
  fi
  before=0
  if [ -d "$kept" ]; then before=$(find "$kept" -type f | wc -l); fi
  rm -rf "$kept"
  mkdir -p "$kept"
  cp "$merged"/* "$kept"/ 2>/dev/null || true
  rm -rf "$merged" "$merged.log"
  echo "$target: $before inputs kept before, $(find "$kept" -type f | wc -l) now ($(du -sk "$kept" | cut -f1) KB)"
done
