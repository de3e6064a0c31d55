#!/usr/bin/env bash
# House rules a compiler cannot see: regular expressions only through PCRE2 (core/regex), never
# std::regex, and no floating-point type in the money code. Exits non-zero naming each offence.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
status=0
dirs=(core app tools bench)
if grep -rnE --include='*.cpp' --include='*.hpp' 'std::regex|#include <regex>' "${dirs[@]}"; then
  echo "std::regex: use core/regex (PCRE2)" >&2
  status=1
fi
money=(core/decimal.hpp core/decimal.cpp core/statement.hpp core/statement.cpp core/store.hpp core/store.cpp
       core/view.hpp core/view.cpp)
if grep -nwE 'double|float' "${money[@]}" | grep -vE '^[^:]+:[0-9]+:\s*//'; then
  echo "floating point in money code: use Decimal or minor units" >&2
  status=1
fi
exit $status
