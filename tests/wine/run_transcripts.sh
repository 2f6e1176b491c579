#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs the Windows build of the shop under Wine on every whole-run transcript
# and checks each run with tests/check_run.sh, as the native runs are: the
# bytes the shop writes, nothing on standard error, exit status 208.
#
# The command processor's part is expected where the shop calls it: the shop
# writes no form feed on Windows (it runs "cls", which writes nothing to a
# redirected output under Wine), so form feeds are dropped from the expected
# output; "PAUSE" writes its prompt, which must stand where the shop pauses,
# after all the shop wrote before it. Where that is comes from NATIVE_SHOP,
# this machine's own build of the same source, with its input on a terminal
# (tests/wine/pause_points.py): on a pipe its pause writes nothing. Line
# breaks written as "\r\n" by the C runtime read as "\n".
#
# usage: run_transcripts.sh NATIVE_SHOP SHOP_EXE TRANSCRIPT_DIR WORK_DIR
# WORK_DIR keeps the Wine prefix (made on first use) and each run's output.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 NATIVE_SHOP SHOP_EXE TRANSCRIPT_DIR WORK_DIR" >&2
  exit 2
fi
native=$(realpath "$1")
shop=$(realpath "$2")
transcripts=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
checker=$here/../check_run.sh
mkdir -p "$4"
work=$(realpath "$4")
runs="$work/runs"
rm -rf "$runs"
mkdir -p "$runs"

source "$here/wine_prefix.sh"
wine_prefix_start "$work"

# Runs one transcript; leaves a verdict and its details in $runs/NAME.*
run_one() {
  local name=$1 input="$transcripts/$1.in" expected="$transcripts/$1.out"
  local out="$runs/$name.out" err="$runs/$name.err" log="$runs/$name.log"
  local status=0 failed=0
  # The whole input is a file, there from the start.
  /usr/bin/python3 "$here/shop_child.py" "$shop" <"$input" >"$out" 2>"$err" || status=$?
  if ! /usr/bin/python3 "$here/pause_points.py" "$native" "$input" "$expected" \
    >"$runs/$name.expected" 2>"$log"; then
    echo 1 >"$runs/$name.failed"
    return
  fi
  perl -0777 -pe 's/\r\n/\n/g' <"$out" >"$runs/$name.actual"
  "$checker" "$runs/$name.expected" "$runs/$name.actual" "$err" "$status" >"$log" || failed=1
  echo "$failed" >"$runs/$name.failed"
}

# Each run spends most of its time starting the command processor for the
# screen commands, so several runs go at once.
jobs_at_once=$(nproc)
[ "$jobs_at_once" -gt 8 ] && jobs_at_once=8
names=()
for input in "$transcripts"/*.in; do
  name=$(basename "$input" .in)
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do
    wait -n || true
  done
  run_one "$name" &
done
wait

passed=0 failed=0
for name in "${names[@]}"; do
  if [ "$(cat "$runs/$name.failed" 2>/dev/null)" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    cat "$runs/$name.log" 2>/dev/null || true
  fi
done
echo "Wine transcripts: $passed passed, $failed failed"
[ "${#names[@]}" -gt 0 ] && [ "$failed" -eq 0 ]
