#!/usr/bin/env bash
# The threaded code under ThreadSanitizer: builds the core and one test program of the test files
# below in build/tsan, then runs only their threaded tests; any report fails the run. The cmake
# arguments come from the Makefile (the compiler cache). Ends with the wall time of the build and
# of the run, like `make test`.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/tsan
jobs=${JOBS:-$(nproc)}

# Each test file with its tests that start threads, on inputs long enough that the worker helper
# starts several of them. The threads are as many as VORNELOK_WORKERS says (8 unless the caller
# says otherwise), never the machine's count: a two-core machine runs the same threaded steps.
tests=(
  # the worker helper
  "core/sys/workers_split_test.cpp Split.*:WorkersFor.*"
  "core/sys/workers_test.cpp Split.*:Crew.*:Detach.*:Together.*:Rounds.*"
  # book load and masking: the loader's pool and its page-mapping thread
  "core/ledger/book_test.cpp GeneratedBook.*:BookLoad.*"
  # classification with the rule memo, transfer pairing
  "core/ledger/classify_test.cpp Classify.ALongListAnswersAsEachOperationAlone:Classify.RuleVerdictsOnManyThreadsAreThoseOfOne:Classify.RulesPayForTheirScreening:Pairs.AmountsLinkedTogetherAsEachAlone"
  # the period classified beside the capital curve, counterparties named beside the totals,
  # sums in stretches
  "core/view/analytics_test.cpp Analytics.StretchesSumAsThePeriodReport"
  "core/view/search_test.cpp BookForms.*"
  # a runaway alias set aside while the texts are masked on several threads
  "core/view/overview_test.cpp Overview.RunawayRuleAndAliasAreSetAsideAndNamed"
  "core/view/mark_test.cpp MarkPreview.ALongBook*"
  # the database under concurrent writers and starts
  "core/store/sqlite_test.cpp Sqlite.WriteTransaction*"
  "core/store/import_test.cpp StoreImport.CopiesImportedAtOnceStoreTheOperationsOnce"
  "core/store/schema_test.cpp Schema.ConnectionsAtOnceMigrateOnce"
  "core/store/startup_test.cpp Startup.StartsAtOnceDoTheWorkOnce"
  "core/store/backup_test.cpp Backup.StartAndCopyWaitForAWriterHoldingTheDatabase"
  # a save check judging beside a writer, and the book it loads
  "core/store/registry_edit_test.cpp EditEngine.TheSaveCheckJudgesOutsideTheWriteLockAndAgainWhenAWriterCommitsMeanwhile:EditEngine.AnUndoneDeleteOfAnAliasIsJudgedInThePlaceItsIdGivesIt"
  "core/cbr/rates_test.cpp RatesDb.SyncRunsBesideImports"
  # patterns shared among threads, and their tallies taken by several threads at once
  "core/regex_test.cpp Regex.SharedPatternsCompileOnceFromManyThreads:Regex.RepeatedGroupsMatchOnLongLines"
  "core/judge_test.cpp Judge.RoundsOnManyThreadsAgreeWithOne"
  # whole commands on generated books: the verdicts on stored patterns (limit texts tallied on
  # several threads, rule answers on several threads). Of the costly counts, 16: every pattern
  # hits its limit on more texts than a handful and is set aside part way. The pattern table's
  # costly patterns hit theirs on two texts each; the smaller counts take the same steps with
  # fewer hits and run in the address build. Two ordinary books, differing in both the texts'
  # shape and the masking; the other two run in the address build.
  "app/determinism_test.cpp */PatternsNearTheirLimit.*/4:PatternTable.*:*/OrdinaryBook.*/realistic_plain:*/OrdinaryBook.*/all_anonymised"
  "app/pattern_budget_test.cpp PatternBudget.AChainOfAliasesIsJudgedAsItRuns:PatternBudget.PatternsCostlyTogetherAreSetAsidePartWayAlikeOnOneThreadAndOnEight:PatternBudget.LabelsInAnyScriptAreSavedAndAppliedWithEveryOtherPatternInForce"
  # the reads of bad stored values whose bad value the book's load meets beside its threads: the
  # operation rows it reads while its page-mapping thread maps (a value the read refuses, one it
  # takes and the views refuse), the names, texts, patterns, labels and categories it masks and
  # classifies, a rate that ends it, the file cut under it. The number forms of the operation
  # columns (BookNumbers) take the same two paths as the amounts here; the other families' values
  # (snapshots, statements, the budget, broker rows, the rates' numbers) are read on the calling
  # thread alone. They all run in the address build.
  "app/bad_values_test.cpp */BadValues.*/LedgerDates:*/BadValues.*/Amounts:*/BadValues.*/UnknownKinds:*/BadValues.*/DanglingIds:*/BadValues.*/InvalidUtf8:*/BadValues.*/CategoryMegabytes:*/BadValues.*/TextMegabytes:*/BadValues.*/TruncatedFile"
  "core/accounts_test.cpp Accounts.PatternIsSharedAcrossThreads"
)

files=() filters=()
for entry in "${tests[@]}"; do
  files+=("${entry%% *}")
  filters+=("${entry#* }")
done

started=$(date +%s)
cmake -S . -B "$dir" "$@" -DCMAKE_BUILD_TYPE=Debug -DVORNELOK_TSAN=ON -DVORNELOK_WERROR=ON \
  -DVORNELOK_BENCH=OFF "-DVORNELOK_TSAN_TESTS=$(IFS=';'; echo "${files[*]}")" >/dev/null
cmake --build "$dir" -j "$jobs" --target test_threads
built=$(date +%s)

# The runtime of this compiler cannot map its shadow memory where the kernel randomises mappings
# over more address bits than it expects; without randomisation it always can. Where the system
# refuses that (some containers), the program runs as it is.
program=("$dir/tests/test_threads")
if setarch "$(uname -m)" -R true 2>/dev/null; then program=(setarch "$(uname -m)" -R "${program[@]}"); fi
filter=$(IFS=:; echo "${filters[*]}")

# Every pattern names a test: a renamed test would otherwise drop out of the run unnoticed.
status=0
names=() suite=""
while IFS= read -r line; do
  line=${line%%  #*}  # a parameter's value, which the listing shows after the name
  if [[ $line == "  "* ]]; then names+=("$suite${line#  }"); else suite=$line; fi
done < <("${program[@]}" --gtest_list_tests --gtest_filter="$filter")
IFS=: read -ra patterns <<<"$filter"
for pattern in "${patterns[@]}"; do
  found=0
  for name in "${names[@]}"; do
    # shellcheck disable=SC2053  # the pattern is a glob, as gtest reads it
    if [[ $name == $pattern ]]; then found=1; break; fi
  done
  if [ $found -eq 0 ]; then
    echo "tsan: нет теста $pattern"
    status=1
  fi
done
# Each test runs in a process of its own, as many at once as there are jobs, the longest first
# (by the times the address build's run measured, else by tests/costs.txt): the whole-command
# tables take minutes under the sanitizer, and fixed shards left one core idle for minutes while
# the other still ran its share. A test's output is shown whole when it fails.
export VORNELOK_WORKERS=${VORNELOK_WORKERS:-8} TSAN_OPTIONS="second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
costs=build/test/Testing/Temporary/CTestCostData.txt
[ -f "$costs" ] || costs=tests/costs.txt
mapfile -t ordered < <(
  awk 'NR == FNR { if ($0 == "---") done = 1; else if (!done && NF == 3) cost[$1] = $3; next }
       { print (($0 in cost) ? cost[$0] : 0) "\t" $0 }' "$costs" <(printf '%s\n' "${names[@]}") |
    sort -t $'\t' -k1,1gr | cut -f2-)
logs=$dir/logs
rm -rf "$logs" && mkdir -p "$logs"
running=0
for ((i = 0; i < ${#ordered[@]}; ++i)); do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  name=${ordered[i]}
  ("${program[@]}" --gtest_filter="$name" >"$logs/$i.log" 2>&1 || echo "$i" >>"$logs/failed") &
  running=$((running + 1))
done
wait
if [ -f "$logs/failed" ]; then
  while read -r i; do
    echo "tsan: не прошёл ${ordered[i]}"
    cat "$logs/$i.log"
  done <"$logs/failed"
  status=1
fi
echo "tsan: тестов ${#ordered[@]}, не прошли $( [ -f "$logs/failed" ] && wc -l <"$logs/failed" || echo 0)"
tested=$(date +%s)
echo "tsan: сборка: $((built - started)) с, тесты: $((tested - built)) с"
exit $status
