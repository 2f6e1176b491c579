#!/bin/bash
# SPDX-License-Identifier: MIT
# Without GoogleTest the shop still configures and builds, as README's first
# command needs only a compiler and CMake: configuring says in one line that
# the tests are not built and names the package to install, and the test
# command then fails with that line instead of passing having tested nothing.
# CMAKE_DISABLE_FIND_PACKAGE_GTest hides the installed GoogleTest from CMake.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_install cmake g++

build="build-without-googletest"
rm -rf "$build"
configured=$(cmake -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1) || {
  printf '%s\n' "$configured"
  echo "configuring stops without GoogleTest"
  exit 1
}
line=$(grep -F 'the tests are not built' <<<"$configured") || {
  printf '%s\n' "$configured"
  echo "configuring without GoogleTest does not say that the tests are not built"
  exit 1
}
grep -qF libgtest-dev <<<"$line" || {
  echo "configuring without GoogleTest does not name libgtest-dev: $line"
  exit 1
}
echo "configure: $line"

cmake --build "$build" -j 8 >/dev/null
[ -x "$build/torqway-shop" ] || {
  echo "the shop was not built without GoogleTest"
  exit 1
}
status=0
printf '4\n' | "$build/torqway-shop" >/dev/null || status=$?
[ "$status" = 208 ] || {
  echo "the shop built without GoogleTest ends with status $status, not 208"
  exit 1
}
echo "build: the shop, which runs (status 208)"

if tested=$(ctest --test-dir "$build" --output-on-failure -j 8 2>&1); then
  printf '%s\n' "$tested"
  echo "the tests passed without GoogleTest, having tested nothing"
  exit 1
fi
grep -qxF "${line#-- }" <<<"$tested" || {
  printf '%s\n' "$tested"
  echo "the failing test run does not say why"
  exit 1
}
echo "ctest: fails, saying: ${line#-- }"
