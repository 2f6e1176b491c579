#!/bin/bash
# SPDX-License-Identifier: MIT
# The shop loads no C++ runtime: built through the release preset, with an
# ordinary dynamic link, the only shared libraries it needs are the C
# library and the dynamic loader. A libstdc++, libgcc_s or libm among them
# would mean that something in the shop's own code has started to use the
# C++ runtime again (iostreams, exceptions, operator new, ...).
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_install cmake g++ binutils

rm -rf build-runtime-needs
cmake --preset release -B build-runtime-needs -DBUILD_TESTING=OFF >/dev/null
cmake --build build-runtime-needs -j 8 --target torqway-shop >/dev/null

shop=build-runtime-needs/torqway-shop
mapfile -t needed < <(readelf --dynamic --wide "$shop" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
echo "$shop needs: ${needed[*]:-nothing}"
if [ ${#needed[@]} -eq 0 ]; then
  echo "$shop has no shared libraries at all: expected an ordinary dynamic link to the C library"
  exit 1
fi
others=()
has_libc=no
for library in "${needed[@]}"; do
  case $library in
  libc.so.*) has_libc=yes ;;
  ld-linux*.so.* | ld64.so.* | ld.so.*) ;; # the dynamic loader
  *) others+=("$library") ;;
  esac
done
if [ ${#others[@]} -ne 0 ]; then
  echo "$shop needs more than the C library: ${others[*]}"
  echo "the symbols it takes from them:"
  nm -D --undefined-only "$shop" | grep -Ev '@GLIBC_|^ +w ' || true
  exit 1
fi
if [ "$has_libc" != yes ]; then
  echo "$shop does not link the shared C library"
  exit 1
fi
echo "runtime needs: the C library only"
