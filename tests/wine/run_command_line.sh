#!/bin/bash
# SPDX-License-Identifier: MIT
# The Windows build's command line under Wine: --help and --version, and
# every other argument ignored, as tests/command_line/check_options.sh
# checks them natively, with the C runtime's CR LF line ends. The version
# and release date are CMakeLists.txt's, the copyright line LICENSE's.
#
# usage: run_command_line.sh SHOP_EXE WORK_DIR
# WORK_DIR keeps the Wine prefix (made on first use).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SHOP_EXE WORK_DIR" >&2
  exit 2
fi
here=$(dirname "$(realpath "$0")")
source=$here/../..
shop=$(realpath "$1")
mkdir -p "$2"
work=$(realpath "$2")
version=$(sed -n 's/^project(torqway-shop VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
release_date=$(sed -n 's/^set(TORQWAY_RELEASE_DATE \([0-9-]*\))$/\1/p' "$source/CMakeLists.txt")
if [ -z "$version" ] || [ -z "$release_date" ]; then
  echo "CMakeLists.txt names no version ('$version') or release date ('$release_date')" >&2
  exit 1
fi
source "$here/wine_prefix.sh"
wine_prefix_start "$work"
"$source/tests/command_line/check_options.sh" --crlf "$version" "$release_date" \
  "$source/LICENSE" /usr/bin/python3 "$here/shop_child.py" "$shop"
