# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034 # sourced: the scripts that source it use the variables
# The runs that the benchmarks time, taken from the transcripts, so that a
# change to the menu changes them too; bench/check_inputs.sh, a test of the
# suite, checks that each still makes the run it is meant to.
# Sourced by bench/run.sh, bench/release-startup.sh and bench/check_inputs.sh
# from the source folder.

# The farewell run: checkout at once, nothing bought. Its output is the menu
# screen (up to the first prompt), then the farewell.
farewell_in=tests/transcripts/farewell-nothing-bought.in
farewell_out=tests/transcripts/farewell-nothing-bought.out
farewell_bytes=$(wc -c <"$farewell_out")
menu_bytes=$(($(grep -m1 -abo ': ' "$farewell_out" | head -1 | cut -d: -f1) + 2))

# A number that is no menu line: each one shows the menu again, and nothing
# else (tests/support/shop_keys.hpp calls it chooseNothing).
pass_line=0

# The inputs, written as they are read. Each ends with the farewell run's.
# menu_passes N: N menu passes.
menu_passes() { yes "$pass_line" | head -n "$1"; cat "$farewell_in"; }
# digit_line N: a line of N digits; 10^n - 1 is -1 modulo 2^32 once n >= 32,
# so it chooses nothing.
digit_line() { head -c "$1" /dev/zero | tr '\0' 9; echo; cat "$farewell_in"; }
# junk_line N: a line of N letters, which the menu drops.
junk_line() { head -c "$1" /dev/zero | tr '\0' x; echo; cat "$farewell_in"; }
# blanks_first N: N blanks, which the menu's read skips, before the choice.
blanks_first() { head -c "$1" /dev/zero | tr '\0' ' '; cat "$farewell_in"; }
