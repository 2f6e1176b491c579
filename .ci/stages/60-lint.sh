# Lint: every C++ file of the project must be as clang-format writes it,
# clang-tidy (.clang-tidy, every warning an error) must find nothing in the
# project's own code, and the manual page must render without a warning.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_install clang-format clang-tidy groff-base

mapfile -t cxx_files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')

echo "clang-format: ${#cxx_files[@]} files"
clang-format --dry-run -Werror "${cxx_files[@]}"

# clang-tidy takes each file's flags from the compile database of a Linux
# build, so it checks the code that this system compiles: the project's own
# translation units (GoogleTest and the standard library are system headers
# and never reported). console/platform_windows.cpp is built only for Windows
# and is not in that database; the Windows cross build compiles it with all
# warnings on.
rm -rf build-tidy
cmake -S . -B build-tidy -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
root_regex=$(printf '%s' "$PWD" | sed 's/[][\.*^$(){}?+|]/\\&/g')
echo "clang-tidy: the project's own files in build-tidy/compile_commands.json"
tidy_status=0
run-clang-tidy -quiet -p build-tidy -j "$(nproc)" \
  "^${root_regex}/(shop|console|tests|bench)/.*\.cpp$" >build-tidy/clang-tidy.raw 2>&1 ||
  tidy_status=$?
# run-clang-tidy always colours its output; the log is kept plain, without the
# counts of the diagnostics that were filtered out.
sed 's/\x1b\[[0-9;]*m//g' build-tidy/clang-tidy.raw |
  grep -Ev '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' \
    >build-tidy/clang-tidy.log || true
if [ "$tidy_status" -ne 0 ] || grep -qE '(warning|error): ' build-tidy/clang-tidy.log; then
  cat build-tidy/clang-tidy.log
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
