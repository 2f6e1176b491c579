#!/bin/bash
# SPDX-License-Identifier: MIT
# The release (cmake --workflow --preset dist), checked as a user gets it:
# made twice, the second time from a clone in another folder with another
# umask, locale and time zone, and every archive must be the same bytes;
# SHA256SUMS must check. Then each archive is unpacked into an empty folder
# and what is inside is run: the x86-64 musl program directly and the arm64
# one under qemu-aarch64 on every whole-run transcript, both static; the .exe
# under Wine on every transcript, a 32-bit console program that needs no DLL
# beyond the system's and carries the project's version in its version
# resource; and the source archive builds and passes its tests with
# README's commands.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

ci_enable_architectures i386
ci_install build-essential cmake libgtest-dev git gzip zip unzip file qemu-user \
  g++-mingw-w64-i686 wine wine32:i386
if ! cmake/toolchains/fetch-zig.sh >/dev/null 2>&1; then
  ci_install npm
  cmake/toolchains/fetch-zig.sh >/dev/null
fi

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

step "release $version, first run: here, umask 022, LC_ALL=C, TZ=UTC"
rm -rf build-dist
(umask 022 && env -u SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC0 \
  cmake --workflow --preset dist >"$work/first.log") || { cat "$work/first.log"; exit 1; }

# A time zone eleven hours behind UTC, where the archives' time is the day
# before; written as a POSIX rule, so it needs no time zone data.
step "second run: a clone in $work/elsewhere, umask 077, LC_ALL=C.UTF-8, TZ=UTC-11"
(
  umask 077
  git clone -q --no-local . "$work/elsewhere/torqway-shop"
  git -C "$work/elsewhere/torqway-shop" checkout -q --detach "$(git rev-parse HEAD)"
  cd "$work/elsewhere/torqway-shop"
  env -u SOURCE_DATE_EPOCH LC_ALL=C.UTF-8 LANG=C.UTF-8 TZ=XYZ+11 \
    cmake --workflow --preset dist >"$work/second.log"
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

# unpack ARCHIVE: unpacks it into an empty folder and prints the path of the
# one folder it must hold, named like the archive.
unpack() {
  local archive=build-dist/$1 folder=${1%.tar.gz}
  folder=${folder%.zip}
  local into
  into=$(mktemp -d "$work/unpacked.XXXXXX")
  case $1 in
  *.zip) unzip -q "$archive" -d "$into" ;;
  *) tar -C "$into" -xzf "$archive" ;;
  esac
  if [ "$(ls -A "$into")" != "$folder" ]; then
    echo "$1 does not hold one folder $folder: $(ls -A "$into")" >&2
    return 1
  fi
  echo "$into/$folder"
}

# expect_files FOLDER NAME...: FOLDER holds exactly these files.
expect_files() {
  local folder=$1
  shift
  local found
  found=$(cd "$folder" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$found" != "$(printf '%s\n' "$@" | LC_ALL=C sort)" ]; then
    echo "$folder holds:"
    echo "$found"
    echo "expected: $*"
    exit 1
  fi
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

# The static programs: the archive's files, a static program for the right
# processor, at most 64 KiB, every transcript.
for target in "x86_64-linux-musl x86-64" "aarch64-linux-musl ARM aarch64"; do
  read -r triple machine <<<"$target"
  step "$name-$triple.tar.gz"
  folder=$(unpack "$name-$triple.tar.gz")
  expect_files "$folder" torqway-shop torqway-shop.1 LICENSE README.md
  shop=$folder/torqway-shop
  description=$(file -b "$shop")
  echo "$triple: $description"
  if [[ $description != *"$machine"* || $description != *"statically linked"* ||
    $description != *stripped* || $description == *"not stripped"* ]]; then
    echo "$shop is not a stripped static $machine program"
    exit 1
  fi
  size=$(stat -c %s "$shop")
  echo "$triple: $size bytes"
  if [ "$size" -gt 65536 ]; then
    echo "$shop is larger than 64 KiB"
    exit 1
  fi
  cmp "$folder/LICENSE" LICENSE
  cmp "$folder/README.md" README.md
  grep -q "^\.TH TORQWAY-SHOP 1 .*\"torqway-shop $version\"" "$folder/torqway-shop.1"
  if [ "$triple" = aarch64-linux-musl ]; then
    printf '#!/bin/sh\nexec qemu-aarch64 %q "$@"\n' "$shop" >"$work/arm64-shop"
    chmod +x "$work/arm64-shop"
    shop=$work/arm64-shop
  fi
  transcripts "$shop"
done

step "$name-i686-windows.zip"
# The Windows install, from which the zip is packed: the .exe and the two
# texts, no manual page.
expect_files build-dist/stage/i686-windows bin bin/torqway-shop.exe bin/LICENSE.txt bin/README.txt
folder=$(unpack "$name-i686-windows.zip")
expect_files "$folder" torqway-shop.exe LICENSE.txt README.txt
exe=$folder/torqway-shop.exe
# LICENSE.txt is LICENSE with CR LF line ends; README.txt has CR LF alone.
sed 's/$/\r/' LICENSE | cmp - "$folder/LICENSE.txt"
if [ "$(tr -d '\r' <"$folder/README.txt" | sed 's/$/\r/')" != "$(cat "$folder/README.txt")" ]; then
  echo "README.txt has line ends other than CR LF"
  exit 1
fi
headers=$(i686-w64-mingw32-objdump -p "$exe")
if ! grep -q '^Magic[[:space:]]*010b' <<<"$headers" ||
  ! grep -q '^Subsystem[[:space:]]*00000003' <<<"$headers"; then
  echo "$exe is not a 32-bit Windows console program:"
  grep -E '^(Magic|Subsystem)' <<<"$headers"
  exit 1
fi
if grep -q '\.debug_' <<<"$(i686-w64-mingw32-objdump -h "$exe")"; then
  echo "$exe is not stripped"
  exit 1
fi
# The version resource as windres reads it back out of the program.
resource=$(i686-w64-mingw32-windres -i "$exe" -O rc)
copyright=$(grep -m1 '^Copyright ' LICENSE)
IFS=. read -r major minor patch <<<"$version"
for line in "FILEVERSION $major, $minor, $patch, 0" "VALUE \"FileVersion\", \"$version\"" \
  "VALUE \"ProductVersion\", \"$version\"" "VALUE \"ProductName\", \"torqway-shop\"" \
  "VALUE \"OriginalFilename\", \"torqway-shop.exe\"" "VALUE \"LegalCopyright\", \"$copyright\"" \
  'VALUE "FileDescription", "Torqway Parts & Tuning console shop"'; do
  if ! grep -qF "$line" <<<"$resource"; then
    echo "the version resource of $exe lacks: $line"
    echo "$resource"
    exit 1
  fi
done
echo "i686-windows: $(stat -c %s "$exe") bytes, version resource $version"

tests/wine/run_transcripts.sh "$exe" tests/transcripts "$work/wine"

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
folder=$(unpack "$name.tar.gz")
mapfile -t committed < <(git ls-tree -r -t --name-only HEAD)
expect_files "$folder" "${committed[@]}"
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
step "release $version: all archives checked"
