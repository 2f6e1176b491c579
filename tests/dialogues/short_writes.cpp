// SPDX-License-Identifier: MIT
// Loaded into the shop with LD_PRELOAD by short_writes_test.cpp: the
// system may take fewer bytes than a write offers (a pipe or socket nearly
// full, a signal in the middle), and this library makes it do so on
// purpose. Of every three writes to standard output of two bytes or more,
// the first takes one byte, the second all but one, the third all.
// It tells that it was loaded as tests/support/announce_loaded.hpp says.

#include <dlfcn.h>
#include <unistd.h>

#include "tests/support/announce_loaded.hpp"

namespace {

unsigned long writesSplit = 0;

} // namespace

// The C library's own declaration names its parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void *data, size_t count) {
  using Real = ssize_t (*)(int, const void *, size_t);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "write"));
  if (fd != STDOUT_FILENO || count < 2) {
    return real(fd, data, count);
  }
  switch (writesSplit++ % 3) {
  case 0:
    return real(fd, data, 1);
  case 1:
    return real(fd, data, count - 1);
  default:
    return real(fd, data, count);
  }
}
