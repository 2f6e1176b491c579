#!/bin/bash
# SPDX-License-Identifier: MIT
# The shop's cost, each figure set beside the limit that the machine sets and
# beside its aim, all measured in this one run, on the shop as Debian would
# build it: the hardening flags of dpkg-buildflags (DEB_BUILD_MAINT_OPTIONS=
# hardening=+all: PIE, full RELRO, immediate binding, fortified C library
# calls, stack protector), an ordinary dynamic link, then stripped
# (build-bench/):
#
#   1. 1,000,000 menu passes, standard input and output both pipes, against
#      cat moving the same number of output bytes through pipes;
#   2. write calls per MiB of output on pipes (strace -c);
#   3. start-up to the end of the farewell run (checkout at once) against
#      /bin/true, beside an empty program built the same way and
#      bench/farewell_floor.cpp, which makes only the system calls of that
#      run;
#   4. the stripped binary's size;
#   5. peak resident memory of the farewell run (median of 21 runs) and of
#      10,000,000 menu passes against /bin/true;
#
# and then the huge inputs: a line of 100 million digits, one of 100 million
# junk characters, 100 million blanks before a number and 10 million menu
# passes must each end with status 208, their exact output and a peak
# resident memory under 8 MiB. The inputs are generated as they are read.
#
# usage: bench/run.sh   (needs cmake, a C++ compiler, dpkg-buildflags,
#                        strace and GNU time:
#                        apt-get install cmake g++ dpkg-dev strace time)
# The ratios are reported beside their aims, not enforced; a huge input that
# fails its check, or a binary that is not hardened or needs more than the C
# library (the build's test runtime-needs), makes the script fail.
# No pipefail: the generators (yes, head) end by SIGPIPE, and the shop by
# design with status 208; every result is checked on its own.
set -eu
cd "$(dirname "$0")/.."
# The farewell run, the menu passes and the huge inputs, from the transcripts.
# shellcheck source=bench/inputs.sh
source bench/inputs.sh

for tool in cmake c++ dpkg-buildflags strace /usr/bin/time readelf strip; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/run.sh needs $tool (apt-get install cmake g++ dpkg-dev strace time)" >&2
    exit 2
  fi
done

# As a Debian package builds it: the build type None leaves the flags to
# dpkg-buildflags alone.
build="build-bench"
flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)
eval "$flags"
cmake -B "$build" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j 6 --target torqway-shop >/dev/null
if ! needs=$(ctest --test-dir "$build" -R '^runtime-needs$' --no-tests=error --output-on-failure); then
  printf '%s\n' "$needs" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shop=$work/torqway-shop
strip -o "$shop" "$build/torqway-shop"
c++ -std=c++20 -O2 -o "$work/spawn_timer" bench/spawn_timer.cpp
# shellcheck disable=SC2086 # the flags are lists of words
c++ -std=c++20 $CPPFLAGS $CXXFLAGS $LDFLAGS -DTORQWAY_MENU_BYTES="$menu_bytes" \
  -DTORQWAY_FAREWELL_BYTES="$((farewell_bytes - menu_bytes))" \
  -o "$work/farewell_floor" bench/farewell_floor.cpp
strip "$work/farewell_floor"
# And a program that does nothing at all, built the same way.
echo 'int main() { return 0; }' >"$work/empty.cpp"
# shellcheck disable=SC2086
c++ $CPPFLAGS $CXXFLAGS $LDFLAGS -o "$work/empty" "$work/empty.cpp"
strip "$work/empty"

# The build must be what it claims to be.
elf_type=$(readelf --file-header "$shop" | awk '$1 == "Type:" { print $2 }')
relro=$(readelf --program-headers --wide "$shop" | grep -c GNU_RELRO || true)
bind_now=$(readelf --dynamic --wide "$shop" | grep -cE '\((FLAGS|FLAGS_1)\).*NOW' || true)
needed=$(readelf --dynamic --wide "$shop" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | paste -sd ' ')
if [ "$elf_type" != DYN ] || [ "$relro" -eq 0 ] || [ "$bind_now" -eq 0 ]; then
  echo "not a hardened dynamic build: type $elf_type, RELRO $relro, BIND_NOW $bind_now" >&2
  exit 1
fi

rounds=5
passes=1000000
huge=100000000
huge_passes=10000000
limit_kib=8192

# Nanoseconds since some fixed point, for wall times.
now() { date +%s%N; }
# Prints a / b with three decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Prints nanoseconds as seconds.
seconds() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }
# Prints whether the figure $1 is at most the aim $2.
verdict() { awk -v v="$1" -v aim="$2" 'BEGIN { print (v <= aim ? "met" : "NOT MET") }'; }
# aim NAME FIGURE AIM: one line of the summary.
summary=()
aim() { summary+=("$(printf '%-44s %10s   aim: at most %-6s %s' "$1" "$2" "$3" "$(verdict "$2" "$3")")"); }

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "kernel:  $(uname -sr); compiler: $(c++ --version | head -1)"
echo

# 1. Throughput against cat.
menu_passes "$passes" >"$work/passes.in"
output_bytes=$({ "$shop" <"$work/passes.in" || true; } | wc -c)
# Wall time of the whole pipeline, and the processor time (user + system) of
# the process in its middle, which is the shop's own work or cat's.
best_shop='' best_cat='' best_shop_cpu='' best_cat_cpu=''
cpu_of() { awk '{ printf "%d", ($1 + $2) * 1e9 }' "$work/cpu.txt"; }
keep_least() { # keep_least VARIABLE VALUE
  if [ -z "${!1}" ] || [ "$2" -lt "${!1}" ]; then printf -v "$1" '%s' "$2"; fi
}
# cat in front of the shop, not a redirection: standard input must be a pipe.
# shellcheck disable=SC2002
for _ in $(seq "$rounds"); do
  start=$(now)
  cat "$work/passes.in" | /usr/bin/time -f '%U %S' -o "$work/cpu.txt" "$shop" | cat >/dev/null
  keep_least best_shop $(($(now) - start))
  keep_least best_shop_cpu "$(cpu_of)"
  start=$(now)
  head -c "$output_bytes" /dev/zero | /usr/bin/time -f '%U %S' -o "$work/cpu.txt" cat |
    cat >/dev/null
  keep_least best_cat $(($(now) - start))
  keep_least best_cat_cpu "$(cpu_of)"
done
throughput_ratio=$(ratio "$best_shop" "$best_cat")
echo "1. $passes menu passes, $output_bytes bytes of output, pipes on both sides (best of $rounds):"
echo "   wall time: shop $(seconds "$best_shop") s, cat $(seconds "$best_cat") s:" \
  "ratio $throughput_ratio (aim: at most 1.1)"
aim "1e6 menu passes on pipes, x cat" "$throughput_ratio" 1.1
echo "   processor time of the middle process: shop $(seconds "$best_shop_cpu") s," \
  "cat $(seconds "$best_cat_cpu") s: ratio $(ratio "$best_shop_cpu" "$best_cat_cpu")"

# 2. Write calls per MiB of output.
# shellcheck disable=SC2002
cat "$work/passes.in" |
  strace -f -c -e trace=write -o "$work/strace.txt" "$shop" | cat >/dev/null || true
write_calls=$(awk '$NF == "write" { print $4 }' "$work/strace.txt")
output_mib=$(awk -v b="$output_bytes" 'BEGIN { printf "%.3f", b / 1048576 }')
writes_per_mib=$(ratio "$write_calls" "$output_mib")
echo "2. write calls: $write_calls for $output_mib MiB: $writes_per_mib per MiB (aim: at most 16.1)"
aim "write calls per MiB on pipes" "$writes_per_mib" 16.1

# 3. Start-up against /bin/true.
cp "$farewell_in" "$work/farewell.in"
"$work/spawn_timer" 2000 "$work/farewell.in" "$shop" /bin/true "$work/farewell_floor" \
  "$work/empty" >"$work/startup.txt"
shop_us=$(awk 'NR == 1 { print $1 }' "$work/startup.txt")
true_us=$(awk 'NR == 2 { print $1 }' "$work/startup.txt")
floor_us=$(awk 'NR == 3 { print $1 }' "$work/startup.txt")
empty_us=$(awk 'NR == 4 { print $1 }' "$work/startup.txt")
startup_ratio=$(ratio "$shop_us" "$true_us")
echo "3. start-up to the end of the farewell run (mean of 2000 runs, best of 5 rounds):"
echo "   shop $shop_us us, /bin/true $true_us us: ratio $startup_ratio (aim: at most 1.05)"
echo "   an empty program built the same way: $empty_us us: ratio $(ratio "$empty_us" "$true_us")"
echo "   bench/farewell_floor.cpp, only the shop's system calls: $floor_us us:" \
  "ratio $(ratio "$floor_us" "$true_us"); shop against it: $(ratio "$shop_us" "$floor_us")"
# What the shop does beyond /bin/true: page faults and system calls of one run.
faults() { /usr/bin/time -f '%R' -o "$work/faults.txt" "$@" <"$work/farewell.in" >/dev/null || true
  tail -1 "$work/faults.txt"; }
syscalls() { strace -qq -o "$work/syscalls.txt" "$@" <"$work/farewell.in" >/dev/null || true
  grep -vc '^+++' "$work/syscalls.txt"; }
echo "   page faults: shop $(faults "$shop"), /bin/true $(faults /bin/true)," \
  "floor $(faults "$work/farewell_floor"); system calls: shop $(syscalls "$shop")," \
  "/bin/true $(syscalls /bin/true), floor $(syscalls "$work/farewell_floor")"
aim "start-up (farewell run), x /bin/true" "$startup_ratio" 1.05

# 4. The stripped binary, beside /bin/true's own size.
size_bytes=$(stat -c %s "$shop")
size_kib=$(awk -v b="$size_bytes" 'BEGIN { printf "%.1f", b / 1024 }')
true_size_kib=$(awk -v b="$(stat -L -c %s /bin/true)" 'BEGIN { printf "%.1f", b / 1024 }')
echo "4. stripped binary: $size_bytes bytes ($size_kib KiB; /bin/true $true_size_kib KiB)" \
  "(aim: at most 64 KiB); needs: $needed"
aim "stripped binary size, KiB" "$size_kib" 64

# 5. Peak resident memory against /bin/true; 10 million passes also belong to
# the huge inputs below.
# The kernel counts resident pages only approximately: the same run peaks
# 100 to 200 KiB higher or lower from one time to the next, so each side is
# the median of 21 runs, taken in turns.
peak_runs=21
peak_once() { # peak KiB of one run of a command reading the file $1
  /usr/bin/time -f '%M' -o "$work/peak.txt" "${@:2}" <"$1" >/dev/null || true
  tail -1 "$work/peak.txt"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >"$work/peaks-true"
: >"$work/peaks-shop"
for _ in $(seq "$peak_runs"); do
  peak_once "$work/farewell.in" /bin/true >>"$work/peaks-true"
  peak_once "$work/farewell.in" "$shop" >>"$work/peaks-shop"
done
true_kib=$(median <"$work/peaks-true")
farewell_kib=$(median <"$work/peaks-shop")

farewell=$farewell_out
head -c "$menu_bytes" "$farewell" >"$work/menu"
cat "$work/menu" "$farewell" >"$work/menu-then-farewell"

failures=0
# usage: huge_run NAME EXPECTED_SIZE EXPECTED_ENDING GENERATOR SIZE
# Runs the shop on what GENERATOR (bench/inputs.sh) writes for SIZE; the
# output must have EXPECTED_SIZE bytes and end with the file EXPECTED_ENDING.
# Sets last_kib.
huge_run() {
  local name=$1 expected_size=$2 expected_ending=$3 generator=$4 generator_size=$5
  local start took kib status size right=yes verdict=ok
  start=$(now)
  "$generator" "$generator_size" | { /usr/bin/time -f '%M %x' -o "$work/huge.txt" "$shop" || true; } |
    tee >(wc -c >"$work/size") | tail -c "$(wc -c <"$expected_ending")" >"$work/ending"
  wait
  took=$(($(now) - start))
  read -r kib status < <(tail -1 "$work/huge.txt")
  size=$(cat "$work/size")
  if [ "$size" -ne "$expected_size" ] || ! cmp -s "$work/ending" "$expected_ending"; then
    right=no
  fi
  if [ "$status" != 208 ] || [ "$right" != yes ] || [ "$kib" -ge "$limit_kib" ]; then
    verdict=FAILED
    failures=$((failures + 1))
  fi
  printf '   %-36s status %s, output right: %-3s, peak %5s KiB, %7s s: %s\n' \
    "$name" "$status" "$right" "$kib" "$(seconds "$took")" "$verdict"
  last_kib=$kib
}

peak_ratio=$(ratio "$farewell_kib" "$true_kib")
echo "5. peak resident memory (median of $peak_runs runs each):"
echo "   /bin/true $true_kib KiB; farewell run $farewell_kib KiB: ratio $peak_ratio (aim: at most 1.25)"
aim "peak resident memory (farewell), x /bin/true" "$peak_ratio" 1.25
echo
echo "huge inputs: each must end with status 208, its exact output and a peak under $limit_kib KiB"
huge_run "$huge_passes menu passes" $((huge_passes * menu_bytes + farewell_bytes)) \
  "$farewell" menu_passes "$huge_passes"
passes_kib=$last_kib
# 10^n - 1 is -1 modulo 2^32 once n >= 32: the digit line chooses nothing.
huge_run "a line of $huge digits" $((menu_bytes + farewell_bytes)) \
  "$work/menu-then-farewell" digit_line "$huge"
huge_run "a line of $huge junk characters" $((menu_bytes + farewell_bytes)) \
  "$work/menu-then-farewell" junk_line "$huge"
huge_run "$huge blanks before a number" "$farewell_bytes" "$farewell" blanks_first "$huge"
echo "   $huge_passes menu passes against /bin/true: ratio $(ratio "$passes_kib" "$true_kib")"
echo
echo "summary (build: dpkg-buildflags hardening=+all, PIE, RELRO, BIND_NOW, stripped):"
printf '  %s\n' "${summary[@]}"
if [ "$failures" -ne 0 ]; then
  echo "$failures huge input(s) failed their check"
  exit 1
fi
