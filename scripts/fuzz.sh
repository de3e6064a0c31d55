#!/usr/bin/env bash
# Runs each libFuzzer target for FUZZ_SECONDS over a scratch copy of its committed corpus,
# FUZZ_JOBS targets at a time (FUZZ_TARGETS names a few to run only those). Each target's output
# goes to DIR/fuzz-logs/NAME.log; an input that finds a fault is kept in DIR/artifacts/NAME/
# and fails the run, to be added to tests/data/fuzz/NAME/ once mended.
set -euo pipefail
dir=${1:-build/fuzz}
export FUZZ_DIR=$dir FUZZ_SECONDS=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}

one() {
  local program=$1 name work log status=0 runs
  name=$(basename "$program"); name=${name#fuzz_}
  log="$FUZZ_DIR/fuzz-logs/$name.log"
  work=$(mktemp -d)
  [ -d "tests/data/fuzz/$name" ] && cp -r "tests/data/fuzz/$name/." "$work/"
  mkdir -p "$FUZZ_DIR/artifacts/$name" "$FUZZ_DIR/fuzz-logs"
  "$program" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 -artifact_prefix="$FUZZ_DIR/artifacts/$name/" \
    "$work" >"$log" 2>&1 || status=$?
  rm -rf "$work"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    echo "== $name: ${runs:-?} runs in ${FUZZ_SECONDS} s, clean"
  else
    echo "== $name: fault (exit $status), see $log"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -5 || true
  fi
  return "$status"
}
export -f one

programs=()
for f in "$dir"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f"); name=${name#fuzz_}
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  programs+=("$f")
done
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'one "$1"' _ {}
