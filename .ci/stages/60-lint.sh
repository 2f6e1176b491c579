#!/bin/bash
# SPDX-License-Identifier: MIT
# Lint: every C++ file of the project must be as clang-format writes it,
# clang-tidy (.clang-tidy, every warning an error) must find nothing in the
# project's own code, every test file must compile by itself, and the manual
# page must render without a warning.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_install clang-format clang-tidy groff-base python3

mapfile -t cxx_files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')

# clang-format reports every token out of place; a reader needs the files,
# and the command that rewrites them.
echo "clang-format: ${#cxx_files[@]} files"
format_log=$(mktemp)
format_status=0
clang-format --dry-run -Werror "${cxx_files[@]}" >"$format_log" 2>&1 || format_status=$?
if [ "$format_status" -ne 0 ]; then
  mapfile -t unformatted < <(sed -n \
    's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$format_log" |
    sort -u)
  if [ ${#unformatted[@]} -eq 0 ]; then
    cat "$format_log"
    rm -f "$format_log"
    echo "clang-format failed (see above)"
    exit 1
  fi
  rm -f "$format_log"
  printf 'not as clang-format writes it: %s\n' "${unformatted[@]}"
  echo "to fix: clang-format -i ${unformatted[*]}"
  exit 1
fi
rm -f "$format_log"

# clang-tidy takes each file's flags from the compile database of a Linux
# build, so it checks the code that this system compiles: the shop's
# libraries file by file, and each test program in one unity source (the
# lint preset), where file by file clang-tidy would walk GoogleTest's and
# the standard library's declarations again for every test file (they are
# system headers and never reported, but matched all the same). Every file
# of a program of several is then also compiled by itself, so a test file
# that compiles only beside the others of its program fails here.
# Sources that only an optional build compiles (the libFuzzer target needs
# clang) are not in that database; they are checked with the project's
# standard flags. console/platform_windows.cpp is left out: it includes the
# Windows headers, which a Linux system lacks; the Windows cross build
# compiles it with every warning on. .ci/lint_translation_units.py says how.
build=build-preset-lint
rm -rf "$build"
cmake --preset lint >/dev/null
mapfile -t tidy_sources < <(printf '%s\n' "${cxx_files[@]}" |
  grep -Ev '^console/platform_windows\.cpp$|\.(hpp|h)$')
echo "clang-tidy: $build/compile_commands.json and ${#tidy_sources[@]} sources"
# One job for each processor this may use (at most 8, as the presets build):
# more jobs than processors only cost processor time in switching.
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
tidy_status=0
python3 .ci/lint_translation_units.py "$build" "$jobs" "${tidy_sources[@]}" >"$build/clang-tidy.log" 2>&1 ||
  tidy_status=$?
if [ "$tidy_status" -ne 0 ]; then
  cat "$build/clang-tidy.log"
  echo "clang-tidy, or a file compiled by itself, found problems in the project's code (see above)"
  exit 1
fi
tail -n 1 "$build/clang-tidy.log"

echo "manual page: groff -man -ww -z doc/torqway-shop.1"
warnings=$(groff -man -ww -z doc/torqway-shop.1 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
echo "lint: clean"
