// SPDX-License-Identifier: MIT
// Loaded into the shop with LD_PRELOAD by interrupted_reads_test.cpp: a
// read of standard input may fail with EINTR (a signal came) or EAGAIN
// (what select reported ready was taken by another reader of the same
// terminal) and hold nothing. Here each read of standard input first fails
// once in each way, then reads.
// It tells that it was loaded as tests/support/announce_loaded.hpp says.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/announce_loaded.hpp"

namespace {

unsigned long readsOfInput = 0;

} // namespace

// The C library's own declaration names its parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void *buffer, size_t count) {
  using Real = ssize_t (*)(int, void *, size_t);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "read"));
  if (fd != STDIN_FILENO) {
    return real(fd, buffer, count);
  }
  switch (readsOfInput++ % 3) {
  case 0:
    errno = EINTR;
    return -1;
  case 1:
    errno = EAGAIN;
    return -1;
  default:
    return real(fd, buffer, count);
  }
}
