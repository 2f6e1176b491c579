#!/bin/bash
# SPDX-License-Identifier: MIT
# Packaging: builds the Debian package with CPack, installs it with dpkg,
# runs the installed program on a scripted input, checks that man finds its
# page, and removes the package again, also when a check fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh

# dpkg-shlibdeps (dpkg-dev) and file work out the package's dependencies.
ci_install dpkg-dev file man-db

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# dpkg does not wait for its lock, which another install may hold for a while.
dpkg_when_free() {
  local attempt
  for attempt in $(seq 120); do
    if dpkg "$@" 2>"$work/dpkg.err"; then
      return 0
    fi
    if ! grep -q 'locked' "$work/dpkg.err"; then
      break
    fi
    sleep 5
  done
  cat "$work/dpkg.err" >&2
  return 1
}

rm -rf build-pkg
cmake --preset release -B build-pkg -DBUILD_TESTING=OFF >/dev/null
cmake --build build-pkg -j
(cd build-pkg && cpack -G DEB)
packages=(build-pkg/torqway-shop_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || {
  echo "expected one package in build-pkg/, found: ${packages[*]}"
  exit 1
}
dpkg-deb --info "${packages[0]}"
dpkg-deb --contents "${packages[0]}"
# A dynamically linked shop must depend on the libraries it loads; a static
# one needs none, and dpkg-shlibdeps then rightly finds nothing.
depends=$(dpkg-deb --field "${packages[0]}" Depends)
dynamic_section=$(readelf --dynamic build-pkg/torqway-shop)
if grep -q '(NEEDED)' <<<"$dynamic_section"; then
  if ! grep -q 'libc6' <<<"$depends"; then
    echo "the package does not depend on the C library the shop loads: '$depends'"
    exit 1
  fi
else
  echo "statically linked: the package depends on nothing ('$depends')"
fi

trap 'dpkg_when_free -r torqway-shop >/dev/null || echo "could not remove torqway-shop"; rm -rf "$work"' EXIT
dpkg_when_free -i "${packages[0]}"

installed=$(command -v torqway-shop || true)
if [ "$installed" != /usr/bin/torqway-shop ]; then
  echo "torqway-shop is at '$installed', expected /usr/bin/torqway-shop"
  exit 1
fi

# A whole run: 4 rims, their 4 tires, 2 camshafts, no discount.
case=tests/transcripts/typical-run-rims-tires-camshafts
timeout 10 tests/run_transcript.sh /usr/bin/torqway-shop "$case.in" "$case.out" >"$work/verdict" || {
  echo "the installed torqway-shop did not play the typical run right:"
  cat "$work/verdict"
  exit 1
}
echo "the installed torqway-shop played $case byte for byte (total 1441.18)"

page=$(man -w torqway-shop)
echo "manual page: $page"
if [ "$page" != /usr/share/man/man1/torqway-shop.1.gz ]; then
  echo "man finds '$page', expected /usr/share/man/man1/torqway-shop.1.gz"
  exit 1
fi
warnings=$(MANWIDTH=80 man --warnings torqway-shop 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
rendered=$(MANWIDTH=80 man torqway-shop)
if ! grep -q '^EXIT STATUS' <<<"$rendered"; then
  echo "man torqway-shop shows no EXIT STATUS section"
  exit 1
fi
echo "package: installed, run and found by man"
