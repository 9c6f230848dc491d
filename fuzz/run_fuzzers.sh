#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a bounded time, starting from
# the build's seeds and the corpus kept in the repository (fuzz/corpus/
# TARGET), prints the executions per target and fails on any finding.
#
# Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
#   BUILD_DIR  a build configured with -DPLK_FUZZ=ON (clang), already built
#   SECONDS    time per target (-max_total_time)
#   TARGET     only these targets (default: all of them)
#
# The kept corpus is copied into BUILD_DIR/fuzz/work/TARGET first, and new
# inputs go there, so a run leaves the source tree as it was (see
# fuzz/minimise_corpus.sh to keep what a run reached). Inputs that crash,
# leak, time out or trip a sanitizer are kept in BUILD_DIR/fuzz/findings/
# TARGET/; the log of each run is beside them. PLK_FUZZ_JOBS (default: up to
# 4, as many as there are processors) runs that many fuzzing processes per
# target side by side (libFuzzer -fork).
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  # The comment block at the top of this file.
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...] (see --help)" >&2
  exit 2
fi
build_dir=$1
seconds=$2
shift 2
case "$seconds" in
  ''|*[!0-9]*) echo "$0: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

processors=$(nproc 2>/dev/null || echo 1)
jobs=${PLK_FUZZ_JOBS:-$(( processors < 4 ? processors : 4 ))}
case "$jobs" in
  ''|*[!0-9]*|0) echo "$0: PLK_FUZZ_JOBS must be a positive whole number, not '$jobs'" >&2; exit 2 ;;
esac

fuzz_dir="$build_dir/fuzz"
source_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=fuzz/targets.sh
. "$source_dir/targets.sh"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${FUZZ_TARGETS[@]}"); fi
for target in "${targets[@]}"; do
  if ! seed_kind "$target" >/dev/null; then
    echo "$0: no fuzz target named '$target' (the targets: ${FUZZ_TARGETS[*]})" >&2
    exit 2
  fi
  if [ ! -x "$fuzz_dir/$target" ]; then
    echo "$0: $fuzz_dir/$target is missing; build the fuzz configuration first" >&2
    exit 2
  fi
done
if [ ! -d "$fuzz_dir/seeds" ]; then
  echo "$0: $fuzz_dir/seeds is missing; build the target fuzz_seeds" >&2
  exit 2
fi

# Undefined behaviour must stop the run like any other finding.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

failed=0
summary=()
started=$(date +%s)
echo "fuzzing each target for $seconds s with $jobs process(es)"
for target in "${targets[@]}"; do
  seeds="$fuzz_dir/seeds/$(seed_kind "$target")"
  kept="$source_dir/corpus/$target"
  work="$fuzz_dir/work/$target"
  findings="$fuzz_dir/findings/$target"
  log="$findings.log"
  rm -rf "$work" "$findings"
  mkdir -p "$seeds" "$work" "$findings"
  if [ -d "$kept" ]; then cp "$kept"/* "$work"/ 2>/dev/null || true; fi

  options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -max_len=8192
           -print_final_stats=1 -artifact_prefix="$findings/")
  dict=$(dictionary_of "$target")
  if [ -n "$dict" ]; then options+=(-dict="$source_dir/$dict"); fi
  if [ "$jobs" -gt 1 ]; then
    # In fork mode libFuzzer ignores timeouts and running out of memory
    # unless told otherwise; both are findings here.
    options+=(-fork="$jobs" -ignore_timeouts=0 -ignore_ooms=0)
  fi

  status=0
  # New inputs go to the work corpus (first directory); the seeds stay as made.
  "$fuzz_dir/$target" "${options[@]}" "$work" "$seeds" >"$log" 2>&1 || status=$?

  if [ "$jobs" -gt 1 ]; then
    # The parent's status lines count the executions of all its jobs.
    executions=$(sed -n 's/^#\([0-9][0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
    elapsed=$(sed -n 's/^INFO: exiting: .* time: \([0-9][0-9]*\)s.*/\1/p' "$log" | tail -n 1)
    rate=$([ -n "$executions" ] && [ -n "$elapsed" ] && [ "$elapsed" -gt 0 ] &&
           echo $(( executions / elapsed )) || echo "?")
  else
    executions=$(awk '/stat::number_of_executed_units:/ {print $2}' "$log" | tail -n 1)
    rate=$(awk '/stat::average_exec_per_sec:/ {print $2}' "$log" | tail -n 1)
  fi
  found=$(find "$findings" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ] || [ -z "$executions" ]; then
    result="FAILED (exit $status, $found finding(s), log $log)"
    failed=1
  else
    result="passed ($(find "$work" -type f | wc -l) inputs in $work)"
  fi
  summary+=("$(printf '%-20s %12s %10s  %s' "$target" "${executions:-?}" "${rate:-?}" "$result")")
  echo "${summary[-1]}"
done

echo
echo "executions per target ($seconds s each, $jobs process(es), $(( $(date +%s) - started )) s in all):"
printf '%-20s %12s %10s  %s\n' target executions exec/s result
printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found problems; the inputs are in $fuzz_dir/findings/" >&2
  exit 1
fi
