#!/bin/bash
# SPDX-License-Identifier: MIT
# Lint: every C++ file of the project must be as clang-format writes it,
# clang-tidy (.clang-tidy, every warning an error) must find nothing in the
# project's own code, and the manual page must render without a warning.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_install clang-format clang-tidy groff-base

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
# build, so it checks the code that this system compiles: the project's own
# translation units (GoogleTest and the standard library are system headers
# and never reported). The lint preset compiles file by file, without the
# test programs' unity builds, so a test file that compiles only beside the
# others of its program fails here.
build=build-preset-lint
rm -rf "$build"
cmake --preset lint >/dev/null
root_regex=$(printf '%s' "$PWD" | sed 's/[][\.*^$(){}?+|]/\\&/g')
echo "clang-tidy: the project's own files in $build/compile_commands.json"
tidy_status=0
run-clang-tidy -quiet -p "$build" -j 8 \
  "^${root_regex}/(shop|console|tests|bench)/.*\.cpp$" >"$build/clang-tidy.raw" 2>&1 ||
  tidy_status=$?

# Sources that only an optional build compiles (the libFuzzer target needs
# clang) are not in that database; they are checked with the project's
# standard flags. console/platform_windows.cpp is left out: it includes the
# Windows headers, which a Linux system lacks; the Windows cross build
# compiles it with every warning on.
# A source is in the database when its path, as a string, is.
for source in "${cxx_files[@]}"; do
  case $source in
  console/platform_windows.cpp | *.hpp | *.h) continue ;;
  esac
  if grep -qF "\"$PWD/$source\"" "$build/compile_commands.json"; then continue; fi
  echo "clang-tidy $source (not in the default build)" >>"$build/clang-tidy.raw"
  clang-tidy --quiet "$source" -- -std=c++20 -I. >>"$build/clang-tidy.raw" 2>&1 ||
    tidy_status=$?
done

# run-clang-tidy always colours its output; the log is kept plain, without the
# counts of the diagnostics that were filtered out.
sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.raw" |
  grep -Ev '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' \
    >"$build/clang-tidy.log" || true
if [ "$tidy_status" -ne 0 ] || grep -qE '(warning|error): ' "$build/clang-tidy.log"; then
  cat "$build/clang-tidy.log"
  echo "clang-tidy found problems in the project's code (see above)"
  exit 1
fi

echo "manual page: groff -man -ww -z doc/torqway-shop.1"
warnings=$(groff -man -ww -z doc/torqway-shop.1 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
echo "lint: clean"
