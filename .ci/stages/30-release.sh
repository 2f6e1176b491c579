#!/bin/bash
# SPDX-License-Identifier: MIT
# The release (cmake --workflow --preset dist), as whoever downloads it gets
# it:
#  - making it prints no warning, also on a first release build (Zig's cache
#    empty), and a second run from a clone in another folder, with another
#    umask, locale and time zone, makes every archive the same bytes;
#    SHA256SUMS lists the four archives and checks;
#  - each archive holds exactly its files, in one folder named like it;
#  - a Linux archive's README works as written: its commands, run in order
#    from the unpacked folder in a fresh home, start the program, show the
#    manual page with its version, put the program and its page where the
#    next login finds them and script a run, each with the status it says;
#    its checksum line checks a download of that archive alone;
#  - from its unpacked folder each program gives every whole-run transcript:
#    x86-64 directly, arm64 under qemu-aarch64, both static, stripped and at
#    most 64 KiB; the .exe under Wine, a stripped 32-bit console program that
#    loads no DLL beyond Windows' own and carries the project's version;
#  - the zip's README.txt has CR LF line ends and names both consoles; its
#    Command Prompt lines make the order file and run it under Wine;
#  - the source archive holds exactly HEAD's files, and README's commands
#    build and test it; its scripting and install blocks then work as
#    written (tests/readme_blocks.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_enable_architectures i386
ci_zig
ci_install build-essential cmake libgtest-dev git gzip zip unzip file man-db qemu-user \
  g++-mingw-w64-i686 wine wine32:i386

if ! git diff --quiet HEAD; then
  echo "the release is made from HEAD: commit the changes first"
  exit 1
fi

version=$(sed -n 's/^project(torqway-shop VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=torqway-shop-$version
archives=("$name.tar.gz" "$name-x86_64-linux-musl.tar.gz" "$name-aarch64-linux-musl.tar.gz"
  "$name-i686-windows.zip")
work=$(mktemp -d /tmp/torqway-release.XXXXXX)
trap 'rm -rf "$work"' EXIT
# step WHAT: a heading with the seconds the stage has taken so far.
step() { echo "-- ${SECONDS}s: $*"; }

# The first run builds with an empty Zig cache, as a first release anywhere
# does: Zig then builds its C library, whose warnings would show there.
step "release $version, first run: here, umask 022, LC_ALL=C, TZ=UTC, Zig's cache empty"
rm -rf build-dist
(umask 022 && env -u SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC0 ZIG_GLOBAL_CACHE_DIR="$work/zig-cache" \
  cmake --workflow --preset dist >"$work/first.log" 2>&1) || { cat "$work/first.log"; exit 1; }
if grep -i 'warning' "$work/first.log"; then
  echo "making the release prints a warning (above)"
  exit 1
fi

# A time zone eleven hours behind UTC, where the archives' time is the day
# before; written as a POSIX rule, so it needs no time zone data. The second
# run takes the Zig libraries the first one built, from its cache: the same
# bytes then also show that a warm cache makes what an empty one makes, and
# the libraries are not built twice.
step "second run: a clone in $work/elsewhere, umask 077, LC_ALL=C.UTF-8, TZ=UTC-11"
(
  umask 077
  git clone -q --no-local . "$work/elsewhere/torqway-shop"
  git -C "$work/elsewhere/torqway-shop" checkout -q --detach "$(git rev-parse HEAD)"
  cd "$work/elsewhere/torqway-shop"
  env -u SOURCE_DATE_EPOCH LC_ALL=C.UTF-8 LANG=C.UTF-8 TZ=XYZ+11 ZIG_GLOBAL_CACHE_DIR="$work/zig-cache" \
    cmake --workflow --preset dist >"$work/second.log" 2>&1
) || { cat "$work/second.log"; exit 1; }
for file in "${archives[@]}" SHA256SUMS; do
  if ! cmp "build-dist/$file" "$work/elsewhere/torqway-shop/build-dist/$file"; then
    echo "the two runs made different $file"
    exit 1
  fi
done
step "both runs made the same bytes:"
(cd build-dist && sha256sum -c SHA256SUMS)
listed=$(cut -d' ' -f3 build-dist/SHA256SUMS | sort)
if [ "$listed" != "$(printf '%s\n' "${archives[@]}" | sort)" ]; then
  echo "SHA256SUMS does not list exactly the four archives:"
  cat build-dist/SHA256SUMS
  exit 1
fi

# unpack ARCHIVE FILE...: unpacks it into an empty folder, which must then
# hold one folder named like the archive, holding exactly FILE...; prints
# that folder's path.
unpack() {
  local archive=$1 folder=${1%.tar.gz}
  shift
  folder=${folder%.zip}
  local into found
  into=$(mktemp -d "$work/unpacked.XXXXXX")
  case $archive in
  *.zip) unzip -q "build-dist/$archive" -d "$into" ;;
  *) tar -C "$into" -xzf "build-dist/$archive" ;;
  esac
  if [ "$(ls -A "$into")" != "$folder" ]; then
    echo "$archive does not hold one folder $folder: $(ls -A "$into")" >&2
    return 1
  fi
  found=$(cd "$into/$folder" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$found" != "$(printf '%s\n' "$@" | LC_ALL=C sort)" ]; then
    printf '%s holds:\n%s\nexpected: %s\n' "$archive" "$found" "$*" >&2
    return 1
  fi
  echo "$into/$folder"
}

# transcripts SHOP: every whole-run transcript, byte for byte, status 208.
transcripts() {
  local failed=0 count=0 input
  for input in tests/transcripts/*.in; do
    count=$((count + 1))
    if ! tests/run_transcript.sh "$1" "$input" "${input%.in}.out" >"$work/run.log"; then
      echo "FAIL $(basename "$input" .in) with $1"
      cat "$work/run.log"
      failed=$((failed + 1))
    fi
  done
  echo "$count transcripts, $failed failed"
  [ "$failed" -eq 0 ]
}

# follow_readme FOLDER ARCHIVE [PREFIX]: runs the commands of FOLDER/README
# (its lines indented by four blanks) as a downloader would: in order, in
# one shell, from FOLDER, in a fresh home made as useradd -m makes one, with
# standard input from /dev/null. PREFIX, where given, goes before each
# ./torqway-shop (an emulator). A command that starts ./torqway-shop must end
# with status 208, any other with 0, and none may write to standard error; a
# command with a comment ("echo $?   # 208") must print the comment's text,
# and one that shows the manual page must show this version's. Then a login
# shell in that home must find the program and its page, and the checksum
# line, in a folder with SHA256SUMS and ARCHIVE alone, must pass ARCHIVE.
follow_readme() {
  local folder=$1 archive=$2 prefix=${3:-}
  local home=$work/home-$archive log=$work/readme-$archive
  local script=$log/readme.sh checksum_line="" count=0 failed=0 command n
  mkdir -p "$home" "$log"
  cp -rT /etc/skel "$home"
  : >"$script"
  while IFS= read -r command; do
    case $command in
    sha256sum\ *)
      checksum_line=$command
      continue
      ;;
    esac
    count=$((count + 1))
    printf '%s\n' "$command" >"$log/$count.command"
    [ -n "$prefix" ] && command=${command//.\/torqway-shop/$prefix ./torqway-shop}
    # Each command's status is handed on to the next, which may show it.
    printf '{ %s\n} >%q 2>%q\nstatus=$?\necho "$status" >%q\n(exit "$status")\n' \
      "$command" "$log/$count.out" "$log/$count.err" "$log/$count.status" >>"$script"
  done < <(sed -n 's/^    \([^ ]\)/\1/p' "$folder/README")
  if [ "$count" -eq 0 ] || [ -z "$checksum_line" ]; then
    echo "$archive: its README gives no commands, or no checksum line"
    return 1
  fi
  (cd "$folder" && env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    bash "$script" </dev/null) || true
  for n in $(seq "$count"); do
    command=$(cat "$log/$n.command")
    local expected_status=0 expected_output="" status out=$log/$n.out err=$log/$n.err wrong=()
    [[ $command =~ (^|[ |])\./torqway-shop( |$) ]] && expected_status=208
    [[ $command =~ [[:space:]]#[[:space:]]*(.*)$ ]] && expected_output=${BASH_REMATCH[1]}
    status=$(cat "$log/$n.status" 2>/dev/null || echo "none (the commands stopped before it)")
    [ "$status" = "$expected_status" ] || wrong+=("status $status, not $expected_status")
    [ -s "$err" ] && wrong+=("standard error: $(head -c 400 "$err")")
    [ -n "$expected_output" ] && [ "$(cat "$out")" != "$expected_output" ] &&
      wrong+=("it printed '$(head -c 200 "$out")', not '$expected_output'")
    [[ $command == 'man '* ]] && ! grep -qF "torqway-shop $version" "$out" &&
      wrong+=("no page of torqway-shop $version: $(head -3 "$out")")
    if [ ${#wrong[@]} -eq 0 ]; then
      echo "README: $command (status $status)"
    else
      echo "FAIL $archive, README: $command"
      printf '  %s\n' "${wrong[@]}"
      failed=$((failed + 1))
    fi
  done
  local found
  found=$(env -i HOME="$home" PATH=/usr/bin:/bin bash --login -c \
    'command -v torqway-shop; man -w torqway-shop' </dev/null 2>&1 || true)
  if [ "$found" != "$home/.local/bin/torqway-shop"$'\n'"$home/.local/share/man/man1/torqway-shop.1" ]; then
    echo "FAIL $archive: after README's commands the next login finds, for torqway-shop and its page:"
    echo "$found"
    failed=$((failed + 1))
  else
    echo "next login: torqway-shop and man torqway-shop found in ~/.local"
  fi
  mkdir "$log/download"
  cp "build-dist/$archive" build-dist/SHA256SUMS "$log/download/"
  local checked
  checked=$(cd "$log/download" && env -i PATH=/usr/bin:/bin bash -c "$checksum_line" 2>&1) || true
  if [ "$checked" != "$archive: OK" ]; then
    echo "FAIL $archive: README's '$checksum_line', beside this archive alone, says:"
    echo "$checked"
    failed=$((failed + 1))
  else
    echo "README: $checksum_line, beside this archive alone: $checked"
  fi
  [ "$failed" -eq 0 ]
}

# The static programs: the archive's files, a static program for the right
# processor, at most 64 KiB, its README followed, every transcript.
for target in "x86_64-linux-musl x86-64" "aarch64-linux-musl ARM aarch64"; do
  read -r triple machine <<<"$target"
  archive=$name-$triple.tar.gz
  step "$archive"
  folder=$(unpack "$archive" torqway-shop torqway-shop.1 LICENSE README)
  shop=$folder/torqway-shop
  description=$(file -b "$shop")
  size=$(stat -c %s "$shop")
  echo "$triple: $size bytes, $description"
  if [[ $description != *"$machine"* || $description != *"statically linked"* ||
    $description != *stripped* || $description == *"not stripped"* ]]; then
    echo "$shop is not a stripped static $machine program"
    exit 1
  fi
  if [ "$size" -gt 65536 ]; then
    echo "$shop is larger than 64 KiB"
    exit 1
  fi
  cmp "$folder/LICENSE" LICENSE
  # Where the kernel does not hand arm64 programs to qemu itself, the
  # README's ./torqway-shop runs under it.
  prefix=""
  if [ "$triple" = aarch64-linux-musl ] && [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    prefix=qemu-aarch64
    echo "note: no binfmt_misc entry for arm64 here; README's ./torqway-shop runs as qemu-aarch64 ./torqway-shop"
  fi
  follow_readme "$folder" "$archive" $prefix
  if [ -n "$prefix" ]; then
    printf '#!/bin/sh\nexec qemu-aarch64 %q "$@"\n' "$shop" >"$work/arm64-shop"
    chmod +x "$work/arm64-shop"
    shop=$work/arm64-shop
  fi
  transcripts "$shop"
  # This machine's own program shows where the .exe's pauses belong.
  if [ "$triple" = x86_64-linux-musl ]; then
    native_shop=$shop
  fi
done

step "$name-i686-windows.zip"
folder=$(unpack "$name-i686-windows.zip" torqway-shop.exe LICENSE.txt README.txt)
exe=$folder/torqway-shop.exe
# LICENSE.txt is LICENSE with CR LF line ends, as Notepad wants them; so is
# README.txt, which tells both consoles' ways.
sed 's/$/\r/' LICENSE | cmp - "$folder/LICENSE.txt"
if [ "$(tr -d '\r' <"$folder/README.txt" | sed 's/$/\r/')" != "$(cat "$folder/README.txt")" ]; then
  echo "README.txt has line ends other than CR LF"
  exit 1
fi
for words in 'Command Prompt' '    torqway-shop.exe' '%ERRORLEVEL%' PowerShell \
  '    .\torqway-shop.exe' '$LASTEXITCODE' "(Get-FileHash $name-i686-windows.zip).Hash" \
  "    certutil -hashfile $name-i686-windows.zip SHA256"; do
  grep -qF "$words" "$folder/README.txt" || {
    echo "README.txt does not say: $words"
    exit 1
  }
done
headers=$(i686-w64-mingw32-objdump -p -h "$exe")
if ! grep -q '^Magic[[:space:]]*010b' <<<"$headers" ||
  ! grep -q '^Subsystem[[:space:]]*00000003' <<<"$headers" || grep -q '\.debug_' <<<"$headers"; then
  echo "$exe is not a stripped 32-bit Windows console program:"
  grep -E '^(Magic|Subsystem)|\.debug_' <<<"$headers"
  exit 1
fi
# The version Explorer shows, as windres reads it back out of the program.
IFS=. read -r major minor patch <<<"$version"
carried=$(i686-w64-mingw32-windres -i "$exe" -O rc | grep -E 'VERSION |Version"' | sed 's/^ *//')
expected="FILEVERSION $major, $minor, $patch, 0
PRODUCTVERSION $major, $minor, $patch, 0
VALUE \"FileVersion\", \"$version\"
VALUE \"ProductVersion\", \"$version\""
if [ "$carried" != "$expected" ]; then
  echo "the version resource of $exe says:"
  echo "$carried"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "i686-windows: $(stat -c %s "$exe") bytes, version $version"

tests/wine/run_transcripts.sh "$native_shop" "$exe" tests/transcripts "$work/wine"

# README.txt is plain ASCII, every @VARIABLE@ of its template replaced. Its
# Command Prompt lines that make the order file and run the shop on it work
# as written under Wine (tests/wine/readme_order_file.sh).
readme_txt=$folder/README.txt
if LC_ALL=C grep -nP '[^\x20-\x7e\r]|@' "$readme_txt"; then
  echo "README.txt holds the characters above: other than ASCII, or an @ of its template"
  exit 1
fi
tests/wine/readme_order_file.sh "$readme_txt" "$exe" tests/transcripts "$work/wine"

# Every DLL the program loads must be one that Windows itself has: Wine's
# system directory holds those, and no compiler run-time DLL.
system32=$work/wine/wineprefix/drive_c/windows/system32
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
echo "DLLs the program loads: ${dlls[*]}"
for dll in "${dlls[@]}"; do
  if [ -z "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
    echo "$exe needs $dll, which is not a system DLL"
    exit 1
  fi
done

# The source archive: exactly the files of HEAD, and README's commands build
# it and pass its tests where it is unpacked. The command that starts the
# shop gets the farewell run as its input and ends with status 208. Where
# .ci/run has just passed README's test command on a copy of this checkout
# whose every file and byte the archive holds, that run stands for the
# archive's, and the suite is not run a second time.
step "$name.tar.gz"
mapfile -t committed < <(git ls-tree -r -t --name-only HEAD)
folder=$(unpack "$name.tar.gz" "${committed[@]}")
mapfile -t commands < <(grep -E '^cmake -B build && ' "$folder/README.md")
if [ "${#commands[@]}" -lt 2 ]; then
  echo "README.md in $name.tar.gz gives no build and test commands"
  exit 1
fi
if [ -n "${CI_README_TESTED:-}" ] &&
  [ "$(ci_checkout_archive | sha256sum | cut -d' ' -f1)" = "$CI_README_TESTED" ]; then
  mkdir "$work/tested"
  ci_checkout_archive | tar -C "$work/tested" -xf -
  if diff -r "$work/tested" "$folder" >/dev/null; then
    echo "README's test command passed on these very files in .ci/run"
    commands=("${commands[0]}")
  fi
fi
for command in "${commands[@]}"; do
  echo "in $name/: $command"
  status=0
  (cd "$folder" && eval "$command") <tests/transcripts/farewell-nothing-bought.in \
    >"$work/command.log" 2>&1 || status=$?
  expected=0
  [[ $command == *'&& ./build/torqway-shop' ]] && expected=208
  if [ "$status" -ne "$expected" ]; then
    tail -40 "$work/command.log"
    echo "status $status, expected $expected"
    exit 1
  fi
  tail -3 "$work/command.log"
done
# README's scripting and install blocks, as written, on the shop just built.
tests/readme_blocks.sh "$folder" "$work/readme-blocks"
step "release $version: all archives checked"
