#!/bin/bash
# SPDX-License-Identifier: MIT
# The Debian package (debian/), as a distribution, a packager and a user
# meet it:
#  - every file but the test data names its licence (licensecheck), and
#    debian/changelog is at the project's version and release date;
#  - it builds as a build daemon builds it (an unprivileged user, no
#    terminal, no network), the whole suite passing on the way, and where
#    the chroot has no pseudo-terminal the terminal tests skip, saying why;
#  - lintian --pedantic reports nothing that debian/ does not explain, and
#    hardening-check and blhc find every protection and build flag;
#  - the packages are reproducible: reprotest's build with its default
#    variations (time, build path, umask, locale, time zone, CPUs, uname,
#    host name, HOME, PATH, environment), a nocheck build where GoogleTest
#    cannot be found, makes the same bytes;
#  - installed, it is the torqway-shop on PATH, its --version says this
#    version and release date, its autopkgtest passes, and
#    man torqway-shop shows the page, without a warning, with the version
#    and date; removed again at the end.
# Runs as root (CI does); the builds themselves run as an unprivileged user.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh
jobs=${CI_JOBS:-8}

ci_install autopkgtest blhc cmake debhelper devscripts dpkg-dev faketime libgtest-dev \
  licensecheck lintian locales man-db reprotest

# The builds run as this user, as on a build daemon; the work folder is its.
# A user this stage made goes again at the end.
build_user=torqway-build
made_user=no
if ! id -u "$build_user" >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$build_user"
  made_user=yes
fi
# From the work folder: the checkout may lie where the build user cannot go.
as_builder() { (cd "$work" && runuser -u "$build_user" -- "$@"); }

work=$(mktemp -d /tmp/torqway-package.XXXXXX)
cleanup() {
  rm -rf "$work"
  if [ "$made_user" = yes ]; then userdel "$build_user" || true; fi
}
trap cleanup EXIT
chown "$build_user" "$work"
chmod 755 "$work"

step() { printf '\n== package: %s\n' "$*"; }
fail() {
  echo "FAILED: $*"
  exit 1
}
# failed_tests LOG: what CTest showed of each failed test in a build log
# (the build runs it with the output of failed tests on). The log goes with
# the work folder, and its last lines hold only the list of their names.
failed_tests() {
  awk '/ Test +#[0-9]+: / { showing = index($0, "***") > 0 }
    /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { showing = 0 }
    showing && shown++ < 600 { print }' "$1"
}

step "licensecheck"
# Transcripts, the command line's expected texts and fuzzing seeds are test
# data whose every byte counts, and
# debian/changelog and debian/source/format are formats without comments:
# debian/copyright covers them all.
# Only the project's own files count: the build folders of earlier stages
# lie in the same checkout.
mapfile -t project_files < <(git ls-files --cached --others --exclude-standard)
unlicensed=$(licensecheck -- "${project_files[@]}" | grep -v ': .*MIT License$' |
  grep -Ev '^(tests/transcripts/[^/]+\.(in|out)|tests/command_line/[^/]+\.out|tests/fuzz/(corpus|regressions)/[^/]+|debian/changelog|debian/source/format): ' ||
  true)
[ -z "$unlicensed" ] || fail "files without a licence:"$'\n'"$unlicensed"
echo "every file but the test data names the MIT licence"

step "one version"
project_version=$(sed -n 's/^project(torqway-shop VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
release_date=$(sed -n 's/^set(TORQWAY_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt)
changelog_version=$(dpkg-parsechangelog -S Version)
changelog_date=$(date -u -d "$(dpkg-parsechangelog -S Date)" +%F)
[ "$changelog_version" = "$project_version" ] ||
  fail "debian/changelog is at $changelog_version, CMakeLists.txt at $project_version"
[ "$changelog_date" = "$release_date" ] ||
  fail "debian/changelog is dated $changelog_date, CMakeLists.txt says $release_date"
echo "CMakeLists.txt and debian/changelog: $project_version of $release_date"

# No network but loopback, where this system can make a namespace for it.
isolate=(unshare --net)
if ! unshare --net true 2>/dev/null; then
  echo "note: no network namespace here; the builds run with the network"
  isolate=()
fi
# Hiding a device or a library from a build takes a mount namespace.
can_hide=yes
mount_namespace=(unshare --mount)
if ! unshare --mount true 2>/dev/null; then
  can_hide=no
  mount_namespace=()
fi

# copy_checkout DIR UMASK: the checkout (ci_checkout_archive), written by
# the build user with the given umask (a checkout's modes).
copy_checkout() {
  as_builder mkdir -p "$1"
  ci_checkout_archive | as_builder sh -c "umask $2 && tar -C '$1' --no-same-permissions -xf -"
}

# build_package SOURCE_DIR UMASK DEB_BUILD_OPTIONS [ENV...]: dpkg-buildpackage
# (the source package and the binary ones) as a build daemon runs it: the
# build user, a session of its own without a controlling terminal, standard
# input from /dev/null, no network, no home folder, and only the environment
# given. The log goes to SOURCE_DIR/../build.log.
build_package() {
  local source=$1 mask=$2 options=$3
  shift 3
  setsid --wait "${isolate[@]}" runuser -u "$build_user" -- \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent \
    DEB_BUILD_OPTIONS="$options" "$@" \
    sh -c "umask $mask && cd '$source' && exec dpkg-buildpackage -us -uc" \
    </dev/null >"$source/../build.log" 2>&1 || {
    failed_tests "$source/../build.log"
    tail -60 "$source/../build.log"
    fail "dpkg-buildpackage in $source"
  }
}

step "build as a build daemon, with the test suite"
first=$work/first/torqway-shop-$project_version
copy_checkout "$first" 022
start=$(date +%s)
build_package "$first" 022 "parallel=$jobs" LC_ALL=C.UTF-8 TZ=UTC0
log=$work/first/build.log
grep -E '^[0-9]+% tests passed' "$log"
echo "built and tested in $(($(date +%s) - start)) s"

step "terminal tests without a pseudo-terminal"
if [ "$can_hide" = yes ]; then
  # An empty /dev/pts: opening /dev/ptmx then fails, as in a chroot without
  # one. The run passes, every terminal test skipped, and CTest's log of it
  # holds the reason each gave.
  obj=$first/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
  skips=$(unshare --mount sh -c "mount -t tmpfs none /dev/pts &&
    runuser -u $build_user -- ctest --test-dir '$obj' -R '^pty\.' -j $jobs" </dev/null 2>&1 || true)
  total=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' <<<"$skips")
  skipped=$(grep -cE '^\s+[0-9]+ - pty\..*\(Skipped\)$' <<<"$skips" || true)
  saying=$(grep -c '^skipped: no pseudo-terminal' "$obj/Testing/Temporary/LastTest.log" || true)
  [ -n "$total" ] && [ "$total" -gt 0 ] && [ "$skipped" = "$total" ] && [ "$saying" = "$total" ] ||
    fail "without a pseudo-terminal, of the terminal tests ${skipped:-none} skipped and $saying said why:"$'\n'"$skips"
  echo "all $total terminal tests skipped, each saying: no pseudo-terminal"
else
  echo "note: no mount namespace here to take the pseudo-terminals away"
fi

changes=$work/first/torqway-shop_${project_version}_$(dpkg --print-architecture).changes
mapfile -t packages < <(cd "$work/first" && ls -- *.deb)
echo "packages: ${packages[*]}"

step "lintian --pedantic -I -E"
tags=$(as_builder lintian --pedantic -I -E "$changes" 2>&1) || true
[ -z "$tags" ] || fail "lintian reports tags that debian/ neither mends nor explains:"$'\n'"$tags"
# An override stands only with a comment line saying why.
for overrides in debian/*lintian-overrides debian/source/lintian-overrides; do
  [ -e "$overrides" ] || continue
  awk -v file="$overrides" '!/^#/ && !/^$/ && prev !~ /^#/ { print file ": no comment above " $0; bad = 1 }
    { prev = $0 } END { exit bad }' "$overrides" || fail "override without a reason"
done
echo "lintian: nothing to report"

step "hardening-check"
unpacked=$work/unpacked
dpkg-deb -x "$work/first/torqway-shop_${project_version}_$(dpkg --print-architecture).deb" "$unpacked"
report=$(hardening-check -v "$unpacked/usr/bin/torqway-shop" || true)
printf '%s\n' "$report"
# Fortify is yes once the fortified C library calls are used wherever the
# compiler can see a buffer's size; the calls it lists as unprotected are on
# buffers whose size it cannot see.
for feature in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
  'Read-only relocations' 'Immediate binding'; do
  grep -q "^ $feature: yes" <<<"$report" || fail "$feature is not yes"
done

step "blhc"
# blhc takes a CMake "Building CXX object" line for a build that hides its
# commands unless the compiler's command for that file follows within twice
# the number of jobs in lines, a number it reads from a build daemon's
# DEB_BUILD_OPTIONS line (10 lines without one). With 8 jobs on two busy
# cores the jobs' lines interleave further than that, so it is given a
# window of 128 lines: a build that hides its commands shows none at all.
{ echo "DEB_BUILD_OPTIONS=parallel=64"; cat "$log"; } >"$work/blhc.log"
blhc_report=$(blhc "$work/blhc.log" 2>&1) && [ -z "$blhc_report" ] || fail "blhc:"$'\n'"$blhc_report"
echo "blhc: every compile and link has the build flags"

step "reproducible: reprotest's variations, nocheck, without GoogleTest"
# One varied build stands for two ways of building that must not change the
# packages: reprotest's default variations, and the nocheck profile with
# GoogleTest not to be found (a build daemon's nocheck build). Its .deb
# files must be byte for byte those of the first build, whose suite passed,
# so the suite is not run on them once more.
# et_EE.UTF-8, reprotest's locale (decimal comma, a collation of its own),
# compiled into the work folder so the system's locales stay as they are.
mkdir -p "$work/locale"
localedef -i et_EE -f UTF-8 "$work/locale/et_EE.UTF-8" ||
  [ -e "$work/locale/et_EE.UTF-8/LC_NUMERIC" ] || fail "localedef et_EE.UTF-8"
chmod -R a+rX "$work/locale"
# Left out, each for want of what it needs here: fileordering mounts the tree
# through disorderfs, which takes FUSE, and user_group builds as another user
# through sudo. domain_host puts the build in a namespace of its own, which
# the build user may not be able to make everywhere.
variations=(--vary=-fileordering --vary=-user_group)
if ! as_builder unshare -r --uts true 2>/dev/null; then
  echo "note: the build user can make no namespace here; the host name is not varied"
  variations+=(--vary=-domain_host)
fi
# GoogleTest's headers and CMake files hidden under empty mounts: configuring
# with the tests off must not look for it.
hide_gtest="mount -t tmpfs none /usr/include/gtest"
for config in /usr/lib/*/cmake/GTest; do
  [ -d "$config" ] && hide_gtest+=" && mount -t tmpfs none $config"
done
if [ "$can_hide" = no ]; then
  echo "note: no mount namespace here to hide GoogleTest; building nocheck with it present"
  hide_gtest=true
fi
repro=$work/reprotest
copy_checkout "$repro/torqway-shop" 022
# The first build is reprotest's control: it was built and tested as a build
# daemon builds, with nothing varied, so reprotest builds only the varied
# experiment, and its .deb files must be those of the first build.
control=$repro/control
# Laid out as reprotest lays out a build's artifacts: the source folder
# (empty), with the files of the pattern '../*.deb' beside it.
mkdir -p "$control/source-root"
for package in "${packages[@]}"; do
  cp "$work/first/$package" "$control/"
done
chmod -R a+rX "$control"
# The experiment's own output, where reprotest keeps none.
experiment_log=$repro/experiment.log
as_builder touch "$experiment_log"
start=$(date +%s)
# Two CPUs at the least for each build, as a machine has; reprotest varies
# the number above that where there are more.
setsid --wait "${isolate[@]}" "${mount_namespace[@]}" sh -c "$hide_gtest &&
  exec runuser -u $build_user -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent \
    DEB_BUILD_OPTIONS='nocheck parallel=$jobs' LOCPATH='$work/locale' \
    sh -c \"cd '$repro/torqway-shop' && exec reprotest --verbosity=1 ${variations[*]} --min-cpus=2 \
      --no-diffoscope --control-build='$control' --store-dir='$repro/store' \
      --build-command='dpkg-buildpackage --no-sign -b -Pnocheck >>$experiment_log 2>&1' \
      . '../*.deb'\"" \
  </dev/null >"$repro/reprotest.log" 2>&1 || {
  tail -40 "$experiment_log"
  tail -80 "$repro/reprotest.log"
  fail "reprotest"
}
grep 'variation' "$repro/reprotest.log" | sed 's/^INFO:reprotest.build://' | sort -u
grep -q -- '-DBUILD_TESTING=OFF' "$experiment_log" || fail "nocheck left the tests on"
echo "the varied build: tests not configured; $(grep -c '^dpkg-deb: building package' "$experiment_log") packages built"
# reprotest compares the whole folders (diff -ru): no file more or less, and
# every byte the same.
grep -q "No differences between $control, " "$repro/reprotest.log" ||
  fail "reprotest did not find its varied nocheck build the same as the first build"
echo "identical: ${packages[*]}, in reprotest's varied nocheck build without GoogleTest too ($(($(date +%s) - start)) s)"

step "install, autopkgtest, manual page"
# dpkg does not wait for its lock, which another install may hold a while.
dpkg_when_free() {
  local attempt
  for attempt in $(seq 120); do
    if dpkg "$@" 2>"$work/dpkg.err"; then
      return 0
    fi
    grep -q 'locked' "$work/dpkg.err" || break
    sleep 5
  done
  cat "$work/dpkg.err" >&2
  return 1
}
trap 'dpkg_when_free -r torqway-shop >/dev/null || echo "could not remove torqway-shop"; cleanup' EXIT
dpkg_when_free -i "$work/first/torqway-shop_${project_version}_$(dpkg --print-architecture).deb"
[ "$(command -v torqway-shop)" = /usr/bin/torqway-shop ] || fail "torqway-shop is not /usr/bin/torqway-shop"
installed_version=$(torqway-shop --version </dev/null | head -1)
[ "$installed_version" = "torqway-shop $project_version ($release_date)" ] ||
  fail "the installed torqway-shop --version says: $installed_version"
echo "torqway-shop --version: $installed_version"

# The null runner tests on this system, as the build user, with the
# package as installed, in a fresh copy of the source.
tested=$work/autopkgtest-source
copy_checkout "$tested" 022
autopkgtest --user="$build_user" --output-dir="$work/autopkgtest" --no-built-binaries \
  "$tested" -- null </dev/null || fail "autopkgtest"
cat "$work/autopkgtest/summary"

# The page man finds is the package's; its last line shows the version and
# date. It is rendered from that file: man-db keeps formatted pages and goes
# by the file's time, which every build of one version gives the same, so
# an earlier build's page could otherwise stand in for this one.
page=$(man -w torqway-shop)
[ "$page" = /usr/share/man/man1/torqway-shop.1.gz ] || fail "man finds '$page'"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man: $warnings"
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
footer=$(tail -1 <<<"$rendered")
[[ $footer == "torqway-shop $project_version "*" $release_date "* ]] ||
  fail "man torqway-shop ends with: $footer"
for section in 'EXIT STATUS' AUTHORS COPYRIGHT; do
  grep -q "^$section" <<<"$rendered" || fail "man torqway-shop shows no $section section"
done
grep -q 'MIT licence' <<<"$rendered" || fail "the manual page does not name the MIT licence"
echo "man torqway-shop: $project_version of $release_date, licence named"
echo "package: built, tested, linted, reproducible, installed, autopkgtest passed"
