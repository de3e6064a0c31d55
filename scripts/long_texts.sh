#!/usr/bin/env bash
# Every read command over the generated 20,000-operation book, as it is and with one stored text
# made 1 MB long: the name or the code of the category of most operations (or of every category),
# the name of the account of most operations, a party's label, an alias, an operation's
# description, a statement's contract. Prints, per variant and command, the
# wall time, the peak memory and whether the command answered (ok) or failed (its error, cut).
# A long text must cost a read little more than the plain book does.
# Usage: scripts/long_texts.sh [BUILD_DIR] (an optimised build with bin/vrk and bin/gen_book, default
# build/release) [VARIANT…].
set -euo pipefail
dir=$(realpath "${1:-build/release}")
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/base/data"
"$dir/bin/gen_book" "$work/base/data/vornelok.db" "" 20000 >/dev/null

# 1 MB of ASCII after a word of its own, so that unique columns stay unique.
long() { echo "'$1 ' || replace(hex(zeroblob(524288)), '0', 'x')"; }

declare -A change=(
  [category_name]="UPDATE category SET name = $(long Супермаркеты) WHERE name = 'Супермаркеты';"
  [category_code]="UPDATE category SET code = $(long supermarkets) WHERE name = 'Супермаркеты';"
  [every_category]="UPDATE category SET name = name || $(long ''), code = COALESCE(code, id) || $(long '');"
  [account_name]="UPDATE account SET name = $(long Счёт) WHERE folder = (SELECT account FROM operation GROUP BY account ORDER BY count(*) DESC LIMIT 1);"
  [party_label]="UPDATE party SET label = $(long Сторона) WHERE id = (SELECT party FROM alias WHERE party IS NOT NULL GROUP BY party ORDER BY count(*) DESC LIMIT 1);"
  [alias]="UPDATE alias SET pattern = $(long Псевдоним) WHERE id = (SELECT min(id) FROM alias WHERE party IS NOT NULL);"
  [description]="UPDATE operation SET description = $(long Описание) WHERE id = (SELECT min(id) FROM operation);"
  [contract]="UPDATE statement SET contract = $(long Договор) WHERE id = (SELECT min(id) FROM statement);"
)
variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=(base category_name category_code every_category account_name party_label alias description contract)

commands=(
  'overview {"start":"2023-03-01","end":"2023-03-31"}'
  'analytics {"start":"2022-01-01","end":"2023-12-31"}'
  'operations {"query":{"start":"2023-01-01","end":"2023-12-31"}}'
  'operations {"query":{"start":"2019-01-01","end":"2025-12-31","text":"продукты магазин"}}'
  'completeness {}'
  'history {"account":"sber/card","from":"2023-01-01","to":"2023-12-31"}'
  'directory {}'
  'mark_preview {"label":"Кофейня","pattern":"Кофе"}'
  'untracked_preview {"label":"Вклад","pattern":"Перевод"}'
  'category_rule_preview {"category":1,"pattern":"Кофе"}'
  'snapshots {"account":"sber/card"}'
  'pay_periods {}'
  'distribution {}'
  'tax_year {"year":2023}'
  'about {}'
)

for v in "${variants[@]}"; do
  if [ "$v" != base ]; then
    mkdir -p "$work/$v/data"
    cp "$work/base/data/vornelok.db" "$work/$v/data/vornelok.db"
    sqlite3 "$work/$v/data/vornelok.db" "${change[$v]}"
  fi
  for c in "${commands[@]}"; do
    name=${c%% *}
    args=${c#* }
    status=ok
    if ! VORNELOK_DATA="$work/$v" timeout 120 /usr/bin/time -f '%e %M' -o "$work/time" \
        "$dir/bin/vrk" call --today 2025-01-15 "$name" "$args" >"$work/out" 2>"$work/err"; then
      status="error: $(head -c 80 "$work/err" "$work/out" | tr '\n' ' ')"
    fi
    read -r seconds kib < <(tail -n 1 "$work/time") || true
    [[ "$kib" =~ ^[0-9]+$ ]] || { seconds=timeout; kib=0; }
    printf '%-15s %-22s %7s s %7d MB %9d B  %s\n' "$v" "$name" "$seconds" $((kib / 1024)) "$(stat -c %s "$work/out")" "$status"
  done
done
