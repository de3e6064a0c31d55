#!/usr/bin/env bash
# Whole-process comparisons with public tools, each pair run in turn (ours, then the peer) five
# times; prints the median wall time, CPU time (user + system) and peak memory of each side and
# the ratios of the medians (on a busy machine the CPU ratio is the one to trust):
#   - period_report of March 2023 against `ledger -f book.ledger bal` on the generated book, in its
#     realistic variant and in the one where every description is distinct (the journal carries
#     the same descriptions);
#   - period_report of the same month with a stored runaway alias against it without one;
#   - pdf_lines against `pdftotext -layout` on the generated 200-page statement.
# Usage: scripts/compare.sh [BUILD_DIR] (an optimised build, default build/bench).
set -euo pipefail
dir=${1:-build/bench}
runs=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

variants="realistic all"
for v in $variants; do
  mkdir -p "$work/$v/data" "$work/$v-runaway/data"
  "$dir/bin/gen_book" "$work/$v/data/vornelok.db" "$work/$v.ledger" --distinct "$v" >/dev/null
  cp "$work/$v/data/vornelok.db" "$work/$v-runaway/data/vornelok.db"
  sqlite3 "$work/$v-runaway/data/vornelok.db" "INSERT INTO party (label) VALUES ('Сторона с тяжёлым шаблоном');
    INSERT INTO alias (pattern, party) VALUES ('re:^(\w+\s?)+\d\$', last_insert_rowid());"
done
"$dir/bin/gen_statement" "$work/statement.pdf"

# One run: "seconds peak_kib cpu_seconds" of the command, its output thrown away.
measure() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >/dev/null
  awk '{ print $1, $2, $3 + $4 }' "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

compare() {
  local name=$1 ours=$2 theirs=$3
  : >"$work/a"
  : >"$work/b"
  for _ in $(seq "$runs"); do
    eval "measure $ours" >>"$work/a"
    eval "measure $theirs" >>"$work/b"
  done
  local ta tb ma mb ca cb
  ta=$(cut -d' ' -f1 "$work/a" | median)
  tb=$(cut -d' ' -f1 "$work/b" | median)
  ma=$(cut -d' ' -f2 "$work/a" | median)
  mb=$(cut -d' ' -f2 "$work/b" | median)
  ca=$(cut -d' ' -f3 "$work/a" | median)
  cb=$(cut -d' ' -f3 "$work/b" | median)
  awk -v n="$name" -v ta="$ta" -v tb="$tb" -v ma="$ma" -v mb="$mb" -v ca="$ca" -v cb="$cb" 'BEGIN {
    printf "%s: %.3f s (%.0f MB) vs %.3f s (%.0f MB) = %.2f; CPU %.3f s vs %.3f s = %.2f\n",
      n, ta, ma / 1024, tb, mb / 1024, (tb > 0 ? ta / tb : 0), ca, cb, (cb > 0 ? ca / cb : 0) }'
}

report="'$dir/bin/period_report' 2023-03-01 2023-03-31"
for v in $variants; do
  compare "period_report vs ledger bal ($v)" "env VORNELOK_DATA='$work/$v' $report" "/usr/bin/ledger -f '$work/$v.ledger' bal"
  compare "runaway alias vs without ($v)" "env VORNELOK_DATA='$work/$v-runaway' $report" "env VORNELOK_DATA='$work/$v' $report"
done
compare "pdf_lines vs pdftotext -layout" \
  "'$dir/bin/pdf_lines' '$work/statement.pdf'" "/usr/bin/pdftotext -layout '$work/statement.pdf' /dev/null"
