#!/bin/bash
# SPDX-License-Identifier: MIT
# README.txt's order file, as a Windows user makes and runs it: the lines of
# its Command Prompt block, each run as written by Wine's command processor
# in a folder holding the program and a stale order.txt, make order.txt
# anew, holding the block's answers one a line with CR LF line ends; the
# PowerShell line (Set-Content, which Wine cannot run) names the same
# answers; and the line that runs the shop on the file, as Command Prompt
# takes it and as PowerShell hands it to Command Prompt (cmd /c "..."),
# writes receipt.txt: the whole-run transcript of those answers, with the
# command processor's pause prompts, status 208. (The line as typed, with
# %n, is the one a console takes; a batch file would need %%n.)
#
# usage: readme_order_file.sh README_TXT SHOP_EXE TRANSCRIPT_DIR WORK_DIR
# WORK_DIR keeps the Wine prefix (made on first use) and the runs' files.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 README_TXT SHOP_EXE TRANSCRIPT_DIR WORK_DIR" >&2
  exit 2
fi
readme=$(realpath "$1")
shop=$(realpath "$2")
transcripts=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
mkdir -p "$4"
work=$(realpath "$4")

# block HEADING: the lines indented by four blanks that follow the first
# line of README.txt starting with HEADING, up to the next line of prose;
# without the indent and the CR.
block() {
  tr -d '\r' <"$readme" | awk -v heading="$1" '
    !found && index($0, heading) == 1 { found = 1; next }
    found && /^    / { print substr($0, 5); taken = 1; next }
    found && taken && /[^ ]/ { exit }'
}
mapfile -t make_lines < <(block "To make it in Command Prompt")
mapfile -t set_lines < <(block "writes plain text:")
mapfile -t run_lines < <(block "Then, in Command Prompt:")
mapfile -t powershell_run < <(block "there, hand the same line to Command Prompt:")
answers=$(printf '%s\n' "${make_lines[@]}" | sed -n 's/^for %n in (\(.*\)) do .*/\1/p')
set_answers=$(printf '%s\n' "${set_lines[@]}" | sed -n 's/^Set-Content order\.txt \([0-9,]*\)$/\1/p' | tr ',' ' ')
if [ ${#make_lines[@]} -eq 0 ] || [ -z "$answers" ] || [ "$answers" != "$set_answers" ] ||
  [ ${#run_lines[@]} -ne 1 ] || [ ${#powershell_run[@]} -ne 1 ]; then
  echo "README.txt does not give one order in Command Prompt (${make_lines[*]}) and in" \
    "PowerShell (${set_lines[*]}) with the same answers, and one line that runs the shop" \
    "on it in each (${run_lines[*]}; ${powershell_run[*]})"
  exit 1
fi
transcript=""
for input in "$transcripts"/*.in; do
  [ "$(cat "$input")" = "$(tr ' ' '\n' <<<"$answers")" ] && transcript=${input%.in}
done
if [ -z "$transcript" ]; then
  echo "README.txt's order ($answers) is no transcript's input"
  exit 1
fi

source "$here/wine_prefix.sh"
wine_prefix_start "$work" >/dev/null
folder=$work/readme-order
rm -rf "$folder"
mkdir "$folder"
cp "$shop" "$folder/torqway-shop.exe"
printf 'a stale order\r\n' >"$folder/order.txt"
for line in "${make_lines[@]}"; do
  (cd "$folder" && /usr/bin/python3 "$here/shop_child.py" cmd /c "$line" </dev/null >>"$work/readme-order.log" 2>&1) || {
    echo "README.txt's Command Prompt line '$line' fails under Wine (status $?)"
    exit 1
  }
done
if ! tr ' ' '\n' <<<"$answers" | sed 's/$/\r/' | cmp -s - "$folder/order.txt"; then
  echo "README.txt's Command Prompt lines, run under Wine, make this order.txt (cat -A):"
  cat -A "$folder/order.txt" | head -20
  [ -s "$folder/order.txt" ] || echo "  (an empty file)"
  exit 1
fi
echo "README.txt: its Command Prompt lines make order.txt anew: $answers, one a line"

tr -d '\f' <"$transcript.out" >"$folder/expected"
failed=0
for line in "${run_lines[0]}" "${powershell_run[0]}"; do
  rm -f "$folder/receipt.txt"
  status=0
  # A batch file holds the line as typed: Wine's own command line would
  # quote the inner quotes of cmd /c "..." in a way cmd does not read.
  printf '@echo off\r\n%s\r\n' "$line" >"$folder/run.bat"
  (cd "$folder" && /usr/bin/python3 "$here/shop_child.py" cmd /c run.bat </dev/null >>"$work/readme-order.log" 2>&1) ||
    status=$?
  perl -0777 -pe 's/\r\n/\n/g; s/Press any key to continue\.\.\. //g' \
    <"$folder/receipt.txt" >"$folder/actual" 2>/dev/null || true
  if [ "$status" -ne 208 ] || ! cmp -s "$folder/expected" "$folder/actual"; then
    echo "FAIL README.txt's '$line' under Wine: status $status, receipt.txt as against" \
      "$(basename "$transcript"):"
    diff "$folder/expected" "$folder/actual" | head -20
    failed=1
  else
    echo "README.txt: '$line' gives $(basename "$transcript"), status 208"
  fi
done
[ "$failed" -eq 0 ]
