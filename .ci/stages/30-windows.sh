#!/bin/bash
# SPDX-License-Identifier: MIT
# The 32-bit Windows console program: cross-built with mingw-w64, checked to
# be a console program that needs no DLL beyond the system's, and run under
# Wine on every whole-run transcript (tests/wine/run_transcripts.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_enable_architectures i386
ci_install cmake g++-mingw-w64-i686 wine wine32:i386

build=build-preset-windows
rm -rf "$build"
cmake --workflow --preset windows

exe=$build/torqway-shop.exe
headers=$(i686-w64-mingw32-objdump -p "$exe")
if ! grep -q '^Magic[[:space:]]*010b' <<<"$headers" ||
  ! grep -q '^Subsystem[[:space:]]*00000003' <<<"$headers"; then
  echo "$exe is not a 32-bit Windows console program:"
  grep -E '^(Magic|Subsystem)' <<<"$headers"
  exit 1
fi

tests/wine/run_transcripts.sh "$exe" tests/transcripts "$build/wine"

# Every DLL the program loads must be one that Windows itself has: Wine's
# system directory holds those, and no compiler run-time DLL.
system32=$build/wine/wineprefix/drive_c/windows/system32
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
echo "DLLs the program loads: ${dlls[*]}"
for dll in "${dlls[@]}"; do
  if [ -z "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
    echo "$exe needs $dll, which is not a system DLL"
    exit 1
  fi
done
