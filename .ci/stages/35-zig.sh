#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds with the Zig toolchain (only here, never in the Debian package):
# the shop compiled and linked for macOS on Intel and on Apple processors,
# with macOS's own headers and warnings as errors, which shows that the
# POSIX layer is one code path for macOS too (nothing to run it on here);
# and the whole suite, pseudo-terminal tests included, with a static musl
# build, the C library of other Linux distributions.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_zig
ci_install cmake file googletest

summary=()
for preset in macos-x86_64 macos-arm64 linux-musl; do
  build=build-preset-$preset
  rm -rf "$build"
  started=$SECONDS
  cmake --workflow --preset "$preset"
  kind=$(file -b "$build/torqway-shop")
  case $preset in
  macos-x86_64) wanted='Mach-O 64-bit x86_64 executable' ;;
  macos-arm64) wanted='Mach-O 64-bit arm64 executable' ;;
  linux-musl) wanted='ELF 64-bit LSB executable, x86-64, .*statically linked' ;;
  esac
  if ! grep -q "^$wanted" <<<"$kind"; then
    echo "$build/torqway-shop is not what $preset builds: $kind"
    exit 1
  fi
  summary+=("$preset: ${kind%%,*}, $((SECONDS - started)) s")
done
printf "%s\n" "${summary[@]}"
echo "35-zig.sh: $SECONDS s"
