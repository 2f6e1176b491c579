#!/bin/bash
# SPDX-License-Identifier: MIT
# The Windows program at a console, as a user at a terminal sees it: the .exe
# of the windows preset runs under Wine on a pseudo-terminal, where Wine's
# console draws every screen, on each whole-run transcript, once with the
# input from the file and once typed a line at a time (a key at each pause)
# wherever the input can be typed. Whatever the shop wrote before it clears
# the console or waits for a key stands on the console before the command
# processor runs, and each screen shows exactly its own text: before each
# clearing, and at each wait while typing, the screen drawn is the
# transcript's, with the typed answers echoed and the command processor's
# pause prompt where the shop pauses. With the output redirected to a file,
# too, the pause prompt stands where the shop pauses, after all it wrote
# before. The command line: --help and --version write their texts with
# status 0, and every other argument leaves the run as it is. No wait has a
# deadline: each gives up only when nothing moves and Wine's processes are
# idle (tests/wine/shop_child.py), so a loaded or fresh machine makes the
# stage longer, not red.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_enable_architectures i386
ci_install build-essential cmake g++-mingw-w64-i686 wine wine32:i386 python3

step() { echo "-- ${SECONDS}s: $*"; }

step "the .exe (preset windows) and this machine's own program"
rm -rf build-preset-windows build-windows-console
cmake --workflow --preset windows >/dev/null
# Only the program, to show where the shop reads: no tests are needed.
cmake -B build-windows-console -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-windows-console -j 8 --target torqway-shop >/dev/null

work=$(mktemp -d /tmp/torqway-windows-console.XXXXXX)
trap 'rm -rf "$work"' EXIT
# What Wine does once on a machine and in a prefix, done before any run:
# the runs then take their turns with none of it (tests/wine/wine_prefix.sh).
step "Wine's prefix, its services and its first command processor"
source tests/wine/wine_prefix.sh
wine_prefix_start "$work"
trap 'wine_prefix_stop; rm -rf "$work"' EXIT
step "every transcript at Wine's console"
tests/wine/run_console_screens.sh build-windows-console/torqway-shop \
  build-preset-windows/torqway-shop.exe tests/transcripts "$work"
step "every transcript with the output to a file"
tests/wine/run_transcripts.sh build-windows-console/torqway-shop \
  build-preset-windows/torqway-shop.exe tests/transcripts "$work"
step "the command line: --help, --version, and any other argument ignored"
tests/wine/run_command_line.sh build-preset-windows/torqway-shop.exe "$work"
step "done"
