#!/usr/bin/env bash
# Runs every benchmark program of an optimised build; extra comparisons live beside them.
set -euo pipefail
dir=${1:-build/bench}
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
