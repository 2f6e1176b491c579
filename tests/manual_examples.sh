#!/bin/sh
# SPDX-License-Identifier: MIT
# The manual page's EXAMPLES, run: each command of the example is run as the
# page writes it, with torqway-shop the shop of this build, and every amount
# the page says the run prints (a subtotal, taxes, a total, the status the
# shell prints) must be what the run printed; so must the prices that the
# page's MENU quotes, which the receipt shows too. A price change that leaves
# the page behind fails here.
# usage: manual_examples.sh CONFIGURED_PAGE SHOP
set -u
page=$1 shop=$2
case $shop in /*) ;; *) shop=$PWD/$shop ;; esac
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"
ln -s "$shop" "$work/bin/torqway-shop"

# The section, and in it the example's commands (.EX to .EE), with the roff
# escapes the page uses turned back into the characters typed.
sed -n '/^\.SH EXAMPLES/,/^\.SH [^E]/p' "$page" >"$work/section"
unroff() { sed -e "s/\\\\(aq/'/g" -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g'; }
sed -n '/^\.EX/,/^\.EE/p' "$work/section" | sed '1d;$d' | unroff >"$work/commands"
# The prose after the example, on one line.
sed -n '/^\.EE/,$p' "$work/section" | grep -v '^\.' | unroff | tr '\n' ' ' >"$work/prose"
if ! [ -s "$work/commands" ]; then
  echo "$page: no example between .EX and .EE in EXAMPLES"
  exit 1
fi
echo "The example's commands:"
sed 's/^/    /' "$work/commands"
(cd "$work/run" && PATH="$work/bin:$PATH" sh "$work/commands") >"$work/printed" 2>"$work/errors"

failed=0
# The amount that the prose names after `words`, and the one the receipt's
# line `label` shows.
said() { grep -o "$1 [0-9][0-9.]*[0-9]" "$work/prose" | head -n 1 | sed 's/.* //'; }
shown() { sed -n "s/^$1 *: \\\$\\([0-9.]*\\)\$/\\1/p" "$work/run/receipt.txt" | head -n 1; }
compare() { # what, said, printed
  if [ -z "$2" ]; then
    echo "the page names no $1 after the example"
    failed=1
  elif [ "$2" != "$3" ]; then
    echo "the page says $1 $2; the run printed ${3:-nothing}"
    failed=1
  else
    echo "$1: $2, as printed"
  fi
}
if ! [ -f "$work/run/receipt.txt" ]; then
  echo "the example wrote no receipt.txt"
  exit 1
fi
compare "a subtotal of" "$(said 'a subtotal of')" "$(shown Subtotal)"
compare "taxes of" "$(said 'taxes of')" "$(shown Taxes)"
compare "a total of" "$(said 'a total of')" "$(shown Total)"
compare "the shell prints" "$(said 'the shell prints')" "$(cat "$work/printed")"
if [ -s "$work/errors" ]; then
  echo "standard error is not empty:"
  head -c 2000 "$work/errors"
  failed=1
fi
# The MENU's prices, each as the receipt shows it beside its item: every
# item that the receipt lists must have its price in MENU.
for item in $(sed -n 's/^\([A-Z][a-z]*\):$/\1/p' "$work/run/receipt.txt" | tr 'A-Z' 'a-z'); do
  menu=$(grep -o "^$item, [0-9.]* each" "$page" | sed 's/.*, \([0-9.]*\) each/\1/')
  receipt=$(grep -A1 -i "^$item:" "$work/run/receipt.txt" | sed -n 's/.*Price: \$\([0-9.]*\);.*/\1/p')
  compare "MENU: $item at" "$menu" "$receipt"
done
exit $failed
