#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs the Windows build of the shop under Wine at a terminal on every
# whole-run transcript, with the input from the file and typed, and checks
# every screen Wine's console draws (tests/wine/console_screens.py says how).
# NATIVE_SHOP is this machine's own build of the same source: it shows where
# the shop waits for each line.
#
# usage: run_console_screens.sh NATIVE_SHOP SHOP_EXE TRANSCRIPT_DIR WORK_DIR
# WORK_DIR keeps the Wine prefix (made on first use) and each run's drawing
# (console-runs/NAME.file.raw, NAME.typed.raw).
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 NATIVE_SHOP SHOP_EXE TRANSCRIPT_DIR WORK_DIR" >&2
  exit 2
fi
here=$(dirname "$(realpath "$0")")
mkdir -p "$4"
work=$(realpath "$4")
source "$here/wine_prefix.sh"
wine_prefix_start "$work"
/usr/bin/python3 -u "$here/console_screens.py" "$1" "$2" "$3" "$work"
