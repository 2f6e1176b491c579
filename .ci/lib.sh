# SPDX-License-Identifier: MIT
# Helpers shared by .ci/run and its stages.

# Installs the Debian packages given that are not installed yet.
ci_install() {
  local need=() package
  for package in "$@"; do
    # A package installed for two architectures (libgtest-dev and
    # libgtest-dev:arm64) needs its native one named.
    dpkg -s "$package" >/dev/null 2>&1 ||
      dpkg -s "$package:$(dpkg --print-architecture)" >/dev/null 2>&1 ||
      need+=("$package")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  if [ -z "${CI_APT_UPDATED:-}" ]; then
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    export CI_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${need[@]}"
}

# Enables Debian's packages of the architectures given (i386 for the 32-bit
# GoogleTest and wine32, arm64 and others for GoogleTest of a cross build):
# each must be known and in the package lists before ci_install.
ci_enable_architectures() {
  local architecture
  for architecture in "$@"; do
    if [ "$architecture" != "$(dpkg --print-architecture)" ] &&
      ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
      dpkg --add-architecture "$architecture"
      unset CI_APT_UPDATED
    fi
  done
}

# Fails unless the shop's code in build directory $1 is compiled with SSE2
# arithmetic: on 32-bit x86 the x87 unit's excess precision puts some
# receipts a cent off. $2 names the build in the message.
ci_require_sse2_money() {
  if ! grep -q -- '-msse2 -mfpmath=sse' "$1/CMakeFiles/torqway_core.dir/flags.make"; then
    echo "the $2 build does not compile the shop with SSE2 arithmetic"
    exit 1
  fi
}
