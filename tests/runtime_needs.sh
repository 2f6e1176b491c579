#!/bin/sh
# SPDX-License-Identifier: MIT
# The shop loads no C++ runtime: the only shared libraries an ordinary
# dynamic link of it names are the C library and the dynamic loader. A
# libstdc++, libgcc_s or libm among them would mean that something in the
# shop's own code has started to use the C++ runtime again (iostreams,
# exceptions, operator new, ...). The program's dynamic section is read with
# the build's own readelf, which reads any target's ELF files, so a cross
# build is checked the same way.
# Exit status 77 (skipped): no readelf, a program that is not ELF (macOS,
# Windows), or a static link, which names no shared library to check.
# usage: runtime_needs.sh READELF PROGRAM
set -u
readelf=$1 program=$2

if ! command -v "$readelf" >/dev/null 2>&1; then
  echo "skipped: no readelf for this build ($readelf)"
  exit 77
fi
headers=$("$readelf" --file-header "$program" 2>&1) || {
  echo "skipped: $program is not an ELF program: $headers"
  exit 77
}
dynamic=$("$readelf" --dynamic --wide "$program") || exit 1
if ! printf '%s\n' "$dynamic" | grep -q '(NEEDED)'; then
  echo "skipped: $program is linked statically: no shared library to check"
  exit 77
fi

needed=$(printf '%s\n' "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
echo "$program needs:" $needed
others='' has_libc=no
for library in $needed; do
  case $library in
  libc.so | libc.so.*) has_libc=yes ;;
  ld-linux*.so.* | ld64.so.* | ld.so.* | ld-musl-*.so.*) ;; # the dynamic loader
  *) others="$others $library" ;;
  esac
done
if [ -n "$others" ]; then
  echo "$program needs more than the C library:$others"
  echo "the symbols it takes from outside the C library:"
  "$readelf" --dyn-syms --wide "$program" | awk '$7 == "UND" && $5 != "WEAK" && $8 !~ /@GLIBC_/'
  exit 1
fi
if [ "$has_libc" != yes ]; then
  echo "$program does not link the shared C library"
  exit 1
fi
echo "runtime needs: the C library only"
