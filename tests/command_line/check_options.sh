#!/bin/bash
# SPDX-License-Identifier: MIT
# The shop's command line, on any platform: --help and --version each write
# their text (help.out; version.out, filled in with this build's version,
# release date and the licence's copyright line) to standard output, nothing
# to standard error, read no input and end with status 0, wherever they
# stand before a "--"; the first of them decides. Any other argument is
# ignored: the run is byte for byte the run without arguments, status 208.
# Where standard output cannot be written, --help and --version end with
# status 1 and say why on standard error, as a run does; and the program's
# own name (argv[0]) is no option.
#
# usage: check_options.sh [--crlf] VERSION RELEASE_DATE LICENSE SHOP [ARG...]
# SHOP [ARG...] starts the shop (e.g. wine torqway-shop.exe). --crlf: the
# shop ends its lines with CR LF (Windows), and neither /dev/full nor the
# program's own name is at hand.
set -u
crlf=false
if [ "${1:-}" = --crlf ]; then
  crlf=true
  shift
fi
if [ $# -lt 4 ]; then
  echo "usage: $0 [--crlf] VERSION RELEASE_DATE LICENSE SHOP [ARG...]" >&2
  exit 2
fi
version=$1 release_date=$2 license=$3
shift 3
shop=("$@")
here=$(cd "$(dirname "$0")" && pwd)
input=$here/../transcripts/typical-run-rims-tires-camshafts.in
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

copyright=$(grep -m 1 '^Copyright ' "$license")
line_ends() { if $crlf; then sed 's/$/\r/'; else cat; fi; }
line_ends <"$here/help.out" >"$work/help"
sed -e "s/@VERSION@/$version/" -e "s/@RELEASE_DATE@/$release_date/" \
  -e "s/@COPYRIGHT@/$copyright/" "$here/version.out" | line_ends >"$work/version"

failed=0
# run NAME ARG...: the shop with these arguments, its input the transcript's.
run() {
  local name=$1
  shift
  "${shop[@]}" "$@" <"$input" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}
# expect NAME STATUS EXPECTED_OUTPUT DESCRIPTION: the verdict on one run.
expect() {
  local name=$1 status=$2 expected=$3 description=$4 wrong=()
  [ "$(cat "$work/$name.status")" = "$status" ] ||
    wrong+=("exit status $(cat "$work/$name.status"), expected $status")
  cmp -s "$expected" "$work/$name.out" ||
    wrong+=("standard output differs (cat -A view, expected first):
$(diff <(cat -A "$expected") <(cat -A "$work/$name.out") | head -20)")
  [ -s "$work/$name.err" ] && wrong+=("standard error: $(head -c 300 "$work/$name.err")")
  if [ ${#wrong[@]} -gt 0 ]; then
    echo "FAIL $description"
    printf '  %s\n' "${wrong[@]}"
    failed=$((failed + 1))
  else
    echo "ok   $description"
  fi
}

run plain
if [ "$(cat "$work/plain.status")" != 208 ] || [ ! -s "$work/plain.out" ]; then
  echo "the shop without arguments, on $input, ends with status $(cat "$work/plain.status")" \
    "and writes $(wc -c <"$work/plain.out") bytes: nothing to compare the other runs with"
  exit 1
fi

# Arguments, each case's words as the shell splits them, and what answers.
answered=(
  "help|--help"
  "version|--version"
  "help|ignored --help"
  "help|--help --version"
  "version|--version --help"
  "version|-x --version -- --help"
)
ignored=("-h" "-V" "-help" "help" "--HELP" "--help=yes" "--helpme" "--versio" "-- --help"
  "-- --version" "--" "-" "any number of words")
n=0
for case in "${answered[@]}"; do
  n=$((n + 1))
  # shellcheck disable=SC2086 # the case's words are split on purpose
  run "answered$n" ${case#*|}
  expect "answered$n" 0 "$work/${case%%|*}" "torqway-shop ${case#*|}: the ${case%%|*} text"
done
for case in "${ignored[@]}"; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  run "ignored$n" $case
  expect "ignored$n" 208 "$work/plain.out" "torqway-shop $case: the run without arguments"
done
run empty ""
expect empty 208 "$work/plain.out" "torqway-shop '': the run without arguments"

if ! $crlf; then
  # The program's own name is no argument, whatever it is.
  (exec -a --help "${shop[@]}" <"$input" >"$work/named.out" 2>"$work/named.err")
  echo $? >"$work/named.status"
  expect named 208 "$work/plain.out" "the shop started under the name --help: the run without arguments"
  for option in --help --version; do
    "${shop[@]}" "$option" </dev/null >/dev/full 2>"$work/full.err"
    status=$?
    if [ "$status" != 1 ] || ! grep -q '^torqway-shop: cannot write to standard output: ' "$work/full.err"; then
      echo "FAIL torqway-shop $option >/dev/full: status $status, standard error: $(cat "$work/full.err")"
      failed=$((failed + 1))
    else
      echo "ok   torqway-shop $option >/dev/full: status 1, $(cat "$work/full.err")"
    fi
  done
fi
[ "$failed" -eq 0 ]
