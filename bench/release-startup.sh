#!/bin/bash
# SPDX-License-Identifier: MIT
# The release programs' start-up: each program of the release archives (made
# by `cmake --workflow --preset dist` in build-dist/), unpacked, against
# /bin/true, to the end of the farewell run (checkout at once), timed as
# bench/run.sh times the Debian build (bench/spawn_timer.cpp: mean of 2000
# runs, best of 5 rounds), with its stripped size. A static program needs no
# dynamic loader, so it should start in less than 0.7 of /bin/true's time
# (a dynamic /bin/true loads the C library first). Only the programs for this
# machine's processor are timed; the others are reported with their size.
#   bench/release-startup.sh [BUILD_DIST]   (needs a C++ compiler)
# The ratio is reported beside its aim, not enforced.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/inputs.sh
source bench/inputs.sh
dist=${1:-build-dist}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O2 -o "$work/spawn_timer" bench/spawn_timer.cpp
cp "$farewell_in" "$work/farewell.in"

shopt -s nullglob
archives=("$dist"/torqway-shop-*-linux-musl.tar.gz "$dist"/torqway-shop-*-windows.zip)
if [ ${#archives[@]} -eq 0 ]; then
  echo "no release archives in $dist: run cmake --workflow --preset dist" >&2
  exit 2
fi
echo "machine: $(uname -m), $(nproc) CPUs; /bin/true: $(file -b -L /bin/true | cut -d, -f1-2,5)"
for archive in "${archives[@]}"; do
  folder=$(basename "$archive")
  folder=${folder%.tar.gz}
  folder=${folder%.zip}
  case $archive in
  *.zip) unzip -q "$archive" -d "$work" ;;
  *) tar -C "$work" -xzf "$archive" ;;
  esac
  program=$(find "$work/$folder" -name 'torqway-shop' -o -name 'torqway-shop.exe' | head -1)
  size=$(stat -c %s "$program")
  line=$(printf '%-44s %6d bytes (%.1f KiB)' "$folder" "$size" "$(awk -v b="$size" 'BEGIN { print b / 1024 }')")
  if [[ $folder != *"-$(uname -m)-linux-"* ]]; then
    echo "$line; start-up not timed: not this machine's"
    continue
  fi
  "$work/spawn_timer" 2000 "$work/farewell.in" "$program" /bin/true >"$work/startup.txt"
  shop_us=$(awk 'NR == 1 { print $1 }' "$work/startup.txt")
  true_us=$(awk 'NR == 2 { print $1 }' "$work/startup.txt")
  ratio=$(awk -v a="$shop_us" -v b="$true_us" 'BEGIN { printf "%.3f", a / b }')
  verdict=$(awk -v r="$ratio" 'BEGIN { print (r < 0.7 ? "met" : "NOT MET") }')
  echo "$line; start-up $shop_us us, /bin/true $true_us us: ratio $ratio (aim: below 0.7) $verdict"
done
