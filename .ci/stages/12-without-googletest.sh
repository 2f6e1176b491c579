#!/bin/bash
# SPDX-License-Identifier: MIT
# Without GoogleTest, README's first command still works: the shop configures
# and builds with a compiler and CMake alone, and configuring says in one
# line that the tests are not built and which package to install; README's
# test command then fails with that line, instead of passing having tested
# nothing. CMAKE_DISABLE_FIND_PACKAGE_GTest hides the installed GoogleTest.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_install cmake g++

build="build-without-googletest"
rm -rf "$build"
configured=$(cmake -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1) &&
  cmake --build "$build" -j 8 >"$build/build.log" 2>&1 || {
  printf '%s\n' "$configured"
  tail -20 "$build/build.log" 2>/dev/null
  echo "the shop does not configure and build without GoogleTest"
  exit 1
}
line=$(grep -F 'the tests are not built' <<<"$configured") && grep -qF libgtest-dev <<<"$line" || {
  printf '%s\n' "$configured"
  echo "configuring without GoogleTest does not say in one line that the tests are not built, naming libgtest-dev"
  exit 1
}
echo "configured and built, saying: $line"

if tested=$(ctest --test-dir "$build" --output-on-failure -j 8 2>&1) ||
  ! grep -qxF "${line#-- }" <<<"$tested"; then
  printf '%s\n' "$tested"
  echo "the test run without GoogleTest does not fail with that line"
  exit 1
fi
echo "the test run fails, saying: ${line#-- }"
