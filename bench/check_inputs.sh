#!/bin/bash
# SPDX-License-Identifier: MIT
# The benchmarks' inputs (bench/inputs.sh) still make the runs the benchmarks
# mean, at small sizes: the farewell run, menu passes, a long digit line and a
# long junk line (each a menu screen more), blanks before the choice (none
# more), each to exit status 208 with its exact output. bench/run.sh builds
# the farewell floor (bench/farewell_floor.cpp) with the sizes that
# bench/inputs.sh takes from the same transcript.
# usage: bench/check_inputs.sh SHOP
set -u
shop=$1
cd "$(dirname "$0")/.." || exit 2
# shellcheck source=bench/inputs.sh
source bench/inputs.sh
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
head -c "$menu_bytes" "$farewell_out" >"$work/menu"

failures=0
# check NAME MENUS_MORE GENERATOR ARGUMENT: the shop on what the generator
# writes must show the menu MENUS_MORE times more than the farewell run.
check() {
  local name=$1 menus=$2
  "${@:3}" >"$work/in"
  : >"$work/expected"
  for _ in $(seq "$menus"); do cat "$work/menu" >>"$work/expected"; done
  cat "$farewell_out" >>"$work/expected"
  "$shop" <"$work/in" >"$work/out" 2>"$work/err"
  local status=$?
  if ! tests/check_run.sh "$work/expected" "$work/out" "$work/err" "$status"; then
    echo "the benchmark's $name (${*:3}) is no longer the run it means"
    failures=$((failures + 1))
  fi
}
check "farewell run" 0 cat "$farewell_in"
check "menu passes" 3 menu_passes 3
check "digit line" 1 digit_line 40
check "junk line" 1 junk_line 40
check "blanks before the choice" 0 blanks_first 40
# The menu screen, whose size bench/run.sh builds the farewell floor with.
if [ "$menu_bytes" -le 2 ] || [ "$menu_bytes" -ge "$farewell_bytes" ]; then
  echo "no menu prompt found in $farewell_out: menu_bytes $menu_bytes of $farewell_bytes"
  failures=$((failures + 1))
fi
exit $((failures > 0))
