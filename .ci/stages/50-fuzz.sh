#!/bin/bash
# SPDX-License-Identifier: MIT
# Fuzzing: number entry on arbitrary bytes, for about a minute, under
# AddressSanitizer and UndefinedBehaviorSanitizer, seeded from the seed
# corpus and the transcript inputs. Any finding fails the stage; the input
# that shows it is printed, and belongs in tests/fuzz/regressions/ once the
# fault is mended, so the regular test suite keeps checking it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

# clang-14 does not pull in libFuzzer and the sanitizer runtimes.
ci_install cmake libgtest-dev clang-14 libclang-rt-14-dev

fuzz_seconds=${TORQWAY_FUZZ_SECONDS:-60}

# The fuzz preset: clang 14, TORQWAY_FUZZ=ON, the fuzzer target alone.
rm -rf build-preset-fuzz
cmake --workflow --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/seeds" "$work/findings"
cp tests/fuzz/corpus/* tests/transcripts/*.in "$work/seeds/"
if [ -d tests/fuzz/regressions ]; then
  cp tests/fuzz/regressions/* "$work/seeds/"
fi

# The minute of fuzzing is shared out among the processors, at most four
# processes at once, each on the same corpus folder, so that a two-core
# machine fuzzes as long in all in half the time.
workers=$(nproc)
[ "$workers" -le 4 ] || workers=4
worker_seconds=$(((fuzz_seconds + workers - 1) / workers))
pids=()
for worker in $(seq "$workers"); do
  build-preset-fuzz/tests/fuzz/torqway-number-entry-fuzzer \
    -max_total_time="$worker_seconds" -max_len=1024 -timeout=10 -print_final_stats=1 \
    -seed="$worker" -artifact_prefix="$work/findings/" "$work/corpus" "$work/seeds" \
    >"$work/worker-$worker.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=$?
done
tail -n 12 "$work"/worker-*.log

findings=("$work"/findings/*)
if [ "$status" -ne 0 ] || [ -e "${findings[0]}" ]; then
  echo "the number entry fuzzer found a fault (exit status $status)"
  for finding in "${findings[@]}"; do
    [ -e "$finding" ] || continue
    echo "== ${finding##*/}, as hexadecimal bytes:"
    od -An -tx1 -v "$finding"
  done
  exit 1
fi
echo "fuzzing: no finding in $workers processes of ${worker_seconds} s each"
