#!/bin/bash
# SPDX-License-Identifier: MIT
# Other processors, under emulation: the shop and its tests, cross-built with
# Debian's cross compilers, run under qemu-user (each preset's toolchain file
# sets the emulator, and every test starts the shop through it): the whole
# test suite for arm64, armhf, ppc64el, s390x (big-endian) and riscv64, each
# through its `linux-<arch>` presets (configure, build, test), and each
# binary of its target's machine. Under the emulator each GoogleTest program
# runs its cases in a few shards, one process each (tests/CMakeLists.txt).
#
# The tests mostly wait (for the shop's screens, for quiet, under qemu), the
# builds compute: so the architectures are built one after the other, and
# each one's tests run in the background from the moment its build is done,
# beside the next builds and the tests before them. The builds run at a
# lower priority, so that the processor goes first to the tests, which wait
# for the shop. Each architecture's test output is shown when its turn comes,
# after the builds; then a line each: machine, byte order, how many cases
# passed and how many were skipped, and under which emulator.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

# Debian's architecture, the cross compiler's triple, the machine as readelf
# names it; then the architectures whose GoogleTest Debian 12 has. For
# riscv64 the preset builds it from the googletest package's source.
targets=(
  "arm64 aarch64-linux-gnu AArch64"
  "armhf arm-linux-gnueabihf ARM"
  "ppc64el powerpc64le-linux-gnu PowerPC64"
  "s390x s390x-linux-gnu IBM S/390"
  "riscv64 riscv64-linux-gnu RISC-V"
)
with_googletest=(arm64 armhf ppc64el s390x)

ci_enable_architectures "${with_googletest[@]}"
packages=(cmake qemu-user googletest)
for target in "${targets[@]}"; do
  read -r _ triple _ <<<"$target"
  packages+=("g++-$triple")
done
for architecture in "${with_googletest[@]}"; do
  packages+=("libgtest-dev:$architecture")
done
ci_install "${packages[@]}"

# Each architecture's tests run in a session of their own, which ends with
# the stage (a build that fails ends it early).
declare -A tests_pid=() built_at=()
end_tests() {
  local pid
  for pid in "${tests_pid[@]}"; do
    kill -- "-$pid" 2>/dev/null || true
  done
}
trap end_tests EXIT

started=$SECONDS
for target in "${targets[@]}"; do
  read -r architecture triple machine <<<"$target"
  preset=linux-$architecture
  build=build-preset-$preset
  rm -rf "$build"
  echo "== $preset: configure and build"
  nice -n 5 cmake --preset "$preset"
  nice -n 5 cmake --build --preset "$preset"
  header=$(readelf --file-header "$build/torqway-shop")
  if ! grep -q "Machine:[[:space:]]*$machine\$" <<<"$header"; then
    echo "$build/torqway-shop is not a $machine program:"
    grep -E 'Class|Data|Machine' <<<"$header"
    exit 1
  fi
  built_at[$architecture]=$((SECONDS - started))
  setsid --wait ctest --preset "$preset" </dev/null >"$build/ctest.log" 2>&1 &
  tests_pid[$architecture]=$!
  echo "== $preset: built at $((SECONDS - started)) s, its tests started beside the rest"
done

# count PATTERN FILE...: how many lines of the files match.
count() { cat "${@:2}" 2>/dev/null | grep -c "$1" || true; }

summary=()
failed=()
for target in "${targets[@]}"; do
  read -r architecture triple machine <<<"$target"
  preset=linux-$architecture
  build=build-preset-$preset
  status=0
  wait "${tests_pid[$architecture]}" || status=$?
  unset "tests_pid[$architecture]"
  echo "== $preset: tests (started at ${built_at[$architecture]} s, done at $((SECONDS - started)) s)"
  cat "$build/ctest.log"
  if [ "$status" -ne 0 ]; then
    failed+=("$preset")
    continue
  fi
  # The GoogleTest cases, from each program's reports (one per shard); the
  # other tests (transcripts, scripts), from CTest's lines.
  reports=("$build"/gtest-results/*.xml)
  cases_passed=$(count 'result="completed"' "${reports[@]}")
  cases_skipped=$(count 'result="skipped"' "${reports[@]}")
  results=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.* *(Passed|\*\*\*Skipped) .*/\1 \2/p' \
    "$build/ctest.log")
  others_passed=0 others_skipped=0
  while read -r name result; do
    if [ "$result" = Passed ] && [ -e "$build/gtest-results/$name.xml" ]; then
      continue
    fi
    # A GoogleTest program skipped whole (no pseudo-terminal: status 77) wrote
    # no report, and counts here as one skipped test.
    if [ "$result" = Passed ]; then
      others_passed=$((others_passed + 1))
    else
      others_skipped=$((others_skipped + 1))
    fi
  done <<<"$results"
  # Every case that a shard names ran in it: a filter that matched fewer
  # would pass with cases left out.
  lost=0
  while IFS=$'\t' read -r name filter; do
    report=$build/gtest-results/$name.xml
    [ -e "$report" ] || continue # skipped whole (no pseudo-terminal), counted above
    named=$(tr ':' '\n' <<<"$filter" | grep -c .)
    ran=$(grep -c '<testcase ' "$report" || true)
    if [ "$named" -ne "$ran" ]; then
      echo "$preset: $name names $named cases, but $ran ran"
      lost=1
    fi
  done < <(sed -nE 's/^add_test\(\[==\[([^]]+)\]==\].*\[==\[--gtest_filter=([^]]+)\]==\].*/\1\t\2/p' \
    $(find "$build/tests" -name '*_shards.cmake'))
  if [ "$lost" -ne 0 ]; then
    failed+=("$preset")
    continue
  fi
  byte_order=$(sed -n 's/^ *Data: *2.s complement, //p' <<<"$(readelf --file-header "$build/torqway-shop")")
  emulator=$(grep -o 'qemu-[a-z0-9_]*' "$build/emulated/torqway-shop")
  summary+=("$preset: $machine ($byte_order), under $emulator: $((cases_passed + others_passed)) passed, $((cases_skipped + others_skipped)) skipped ($cases_passed GoogleTest cases passed and $cases_skipped skipped, $others_passed other tests passed and $others_skipped skipped); built at ${built_at[$architecture]} s")
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "tests failed: ${failed[*]} (their output above)"
  exit 1
fi
