#!/bin/bash
# SPDX-License-Identifier: MIT
# README.md's blocks for a user of a built source tree, run as written from
# its folder (the release stage runs them on the source archive, after
# README's first command has built the shop in build/):
#  - the scripting block, whose printf must be the input of a whole-run
#    transcript: it writes that transcript to build/receipt.txt, and its
#    `echo $?   # 208` prints 208;
#  - the block that installs under ~/.local, in a fresh home: a login shell
#    in that home then finds torqway-shop and its manual page, and the
#    removal README gives (`xargs rm < build/install_manifest.txt`) leaves
#    neither.
# No command may write to standard error.
#
# usage: readme_blocks.sh FOLDER WORK_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 FOLDER WORK_DIR" >&2
  exit 2
fi
folder=$(realpath "$1")
mkdir -p "$2"
work=$(realpath "$2")
transcripts=$(dirname "$(realpath "$0")")/transcripts

# block WORDS: the lines of the first ```sh block of README.md holding WORDS.
block() {
  awk -v words="$1" '
    /^```sh$/ { inside = 1; text = ""; next }
    inside && /^```$/ { inside = 0; if (index(text, words)) { printf "%s", text; exit } next }
    inside { text = text $0 "\n" }' "$folder/README.md"
}
script=$(block '| ./build/torqway-shop')
install=$(block 'cmake --install build')
if [ -z "$script" ] || [ -z "$install" ]; then
  echo "README.md has no scripting block ('$script') or no install block ('$install')"
  exit 1
fi
failed=0
fail() {
  echo "FAIL README.md: $*"
  failed=1
}

home=$work/home
rm -rf "$home"
mkdir -p "$home"
cp -rT /etc/skel "$home"
# in_readme_folder COMMANDS: runs them as a user would in a fresh shell.
in_readme_folder() {
  (cd "$folder" && env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    bash -c "$1" </dev/null)
}

answers=$(sed -n "s/^printf '\([^']*\)' | .*/\1/p" <<<"$script")
transcript=""
for input in "$transcripts"/*.in; do
  [ -n "$answers" ] && cmp -s <(printf "$answers") "$input" && transcript=${input%.in}
done
rm -f "$folder/build/receipt.txt"
printed=$(in_readme_folder "$script" 2>"$work/script.err") || fail "the scripting block fails"
expected=$(sed -n 's/.*#[[:space:]]*\(.*\)$/\1/p' <<<"$script")
if [ -s "$work/script.err" ]; then
  fail "the scripting block writes to standard error: $(cat "$work/script.err")"
elif [ "$printed" != "$expected" ]; then
  fail "the scripting block prints '$printed', not '$expected'"
elif [ -z "$transcript" ]; then
  fail "the scripting block's answers ($answers) are no transcript's input"
elif ! cmp -s "$transcript.out" "$folder/build/receipt.txt"; then
  fail "the scripting block's build/receipt.txt is not $(basename "$transcript").out"
else
  echo "README.md: the scripting block writes $(basename "$transcript") and prints $printed"
fi

in_readme_folder "$install" >"$work/install.out" 2>"$work/install.err" ||
  fail "the install block fails: $(cat "$work/install.err")"
[ -s "$work/install.err" ] && fail "the install block writes to standard error: $(cat "$work/install.err")"
found=$(env -i HOME="$home" PATH=/usr/bin:/bin bash --login -c \
  'command -v torqway-shop; man -w torqway-shop' </dev/null 2>&1 || true)
if [ "$found" != "$home/.local/bin/torqway-shop"$'\n'"$home/.local/share/man/man1/torqway-shop.1" ]; then
  fail "after its install block the next login finds, for torqway-shop and its page: $found"
else
  echo "README.md: after its install block the next login finds torqway-shop and its page in ~/.local"
fi
in_readme_folder 'xargs rm < build/install_manifest.txt' 2>"$work/remove.err" ||
  fail "xargs rm < build/install_manifest.txt fails: $(cat "$work/remove.err")"
left=$(find "$home/.local" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "xargs rm < build/install_manifest.txt leaves $left"
[ "$failed" -eq 0 ]
