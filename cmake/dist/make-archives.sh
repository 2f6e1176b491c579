#!/bin/bash
# SPDX-License-Identifier: MIT
# Packs the release archives and SHA256SUMS into BUILD (cmake/dist/Dist.cmake
# runs this after the programs are built and installed in BUILD/stage/TARGET/).
#   make-archives.sh SOURCE BUILD VERSION EPOCH
# An archive holds one folder named like the archive itself. An archive
# records more than the files' bytes, and all of that is fixed here, so that
# another folder, user, umask, locale or time zone gives the same bytes:
# every time is EPOCH, entries are sorted by their bytes, the owner is 0:0
# with no names, a mode is 755 for folders and programs and 644 for the rest,
# gzip keeps no name or time, and zip keeps no extra fields (-X: no Unix
# owners or times) and writes its local times in UTC.
set -euo pipefail
export LC_ALL=C TZ=UTC0

source=$1 build=$2 version=$3 epoch=$4
name=torqway-shop-$version
stage=$build/stage
work=$build/pack
rm -rf "$work"
mkdir -p "$work"

# fill FOLDER FILE...: copies each FILE into $work/FOLDER under its own name.
fill() {
  local folder=$work/$1
  shift
  mkdir -p "$folder"
  cp "$@" "$folder/"
}

# Gives $work/FOLDER and everything in it the fixed modes and time.
settle() {
  find "$work/$1" -type d -exec chmod 755 {} +
  find "$work/$1" -type f -perm /111 -exec chmod 755 {} +
  find "$work/$1" -type f ! -perm /111 -exec chmod 644 {} +
  find "$work/$1" -exec touch -h -d "@$epoch" {} +
}

# Writes $build/FOLDER.tar.gz.
pack_tar() {
  settle "$1"
  tar -C "$work" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$epoch" -cf - "$1" | gzip -9 -n >"$build/$1.tar.gz"
}

# Writes $build/FOLDER.zip.
pack_zip() {
  settle "$1"
  rm -f "$build/$1.zip"
  (cd "$work" && find "$1" | sort | zip -X -q -9 -@ "$build/$1.zip")
}

# A Linux archive's README is written for whoever downloaded it
# (cmake/dist/README.in): the repository's tells how to build the program.
for target in "x86_64-linux-musl x86-64" "aarch64-linux-musl arm64"; do
  read -r triple machine <<<"$target"
  fill "$name-$triple" "$stage/$triple/bin/torqway-shop" \
    "$stage/$triple/share/man/man1/torqway-shop.1" "$source/LICENSE"
  sed -e "s/@VERSION@/$version/g" -e "s/@MACHINE@/$machine/g" \
    -e "s/@ARCHIVE@/$name-$triple.tar.gz/g" "$source/cmake/dist/README.in" >"$work/$name-$triple/README"
  pack_tar "$name-$triple"
done

# The Windows install is already what its archive holds: the .exe and its texts.
fill "$name-i686-windows" "$stage/i686-windows/bin/"*
pack_zip "$name-i686-windows"

# The source as committed: what is in HEAD, nothing of the working tree.
git -C "$source" archive --format=tar --prefix="$name/" HEAD | tar -C "$work" -xf -
pack_tar "$name"

archives=("$name.tar.gz" "$name-aarch64-linux-musl.tar.gz" "$name-i686-windows.zip"
  "$name-x86_64-linux-musl.tar.gz")
(cd "$build" && sha256sum "${archives[@]}" >SHA256SUMS)
rm -rf "$work"
echo "release $version in $build:"
(cd "$build" && ls -l "${archives[@]}" SHA256SUMS)
