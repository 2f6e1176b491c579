#!/bin/bash
# SPDX-License-Identifier: MIT
# Other processors, under emulation: the shop and its tests, cross-built with
# Debian's cross compilers, run under qemu-user (each preset's toolchain file
# sets the emulator, and every test starts the shop through it): the whole
# test suite for arm64, armhf, ppc64el, s390x (big-endian) and riscv64, each
# with one `cmake --workflow --preset linux-<arch>`.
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

summary=()
for target in "${targets[@]}"; do
  read -r architecture triple machine <<<"$target"
  build=build-preset-linux-$architecture
  rm -rf "$build"
  started=$SECONDS
  cmake --workflow --preset "linux-$architecture"
  header=$(readelf --file-header "$build/torqway-shop")
  if ! grep -q "Machine:[[:space:]]*$machine\$" <<<"$header"; then
    echo "$build/torqway-shop is not a $machine program:"
    grep -E 'Class|Data|Machine' <<<"$header"
    exit 1
  fi
  byte_order=$(sed -n 's/^ *Data: *2.s complement, //p' <<<"$header")
  tests=$(ctest --test-dir "$build" --show-only | sed -n 's/^Total Tests: //p')
  summary+=("linux-$architecture: $machine ($byte_order), $tests tests passed under $(
    grep -o 'qemu-[a-z0-9_]*' "$build/emulated/torqway-shop"), $((SECONDS - started)) s")
done
printf '%s\n' "${summary[@]}"
