// SPDX-License-Identifier: MIT
// Loaded into the shop with LD_PRELOAD by interrupted_reads_test.cpp: a
// read of standard input may fail with EINTR (a signal came) or EAGAIN
// (what select reported ready was taken by another reader of the same
// terminal or pipe) and hold nothing. Here each read of standard input first
// fails once in each way, then reads one byte at most, so that every byte of
// a line or a key comes after failed reads.
//
// The calls the shop makes around its reads (the wait, the clock, a write)
// leave errno at EBADF when they succeed, as POSIX allows any successful
// call to: a shop that looks at errno after any of them, not at once after
// the failed read, takes the refusal for a broken input.
// It tells that it was loaded as tests/support/announce_loaded.hpp says.

#include <dlfcn.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "tests/support/announce_loaded.hpp"

namespace {

unsigned long readsOfInput = 0;

template <typename Function> Function real(const char *name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// What a call that succeeded leaves in errno here.
template <typename Result> Result leaveErrnoChanged(Result result) {
  if (result >= 0) {
    errno = EBADF;
  }
  return result;
}

} // namespace

// The C library's own declarations name their parameters with reserved names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void *buffer, size_t count) {
  using Real = ssize_t (*)(int, void *, size_t);
  static const Real readNow = real<Real>("read");
  if (fd != STDIN_FILENO) {
    return readNow(fd, buffer, count);
  }
  switch (readsOfInput++ % 3) {
  case 0:
    errno = EINTR;
    return -1;
  case 1:
    errno = EAGAIN;
    return -1;
  default:
    return readNow(fd, buffer, count > 0 ? 1 : 0);
  }
}

extern "C" int pselect(int count, fd_set *readable, fd_set *writable, fd_set *failed,
                       const struct timespec *limit, const sigset_t *mask) {
  using Real =
      int (*)(int, fd_set *, fd_set *, fd_set *, const struct timespec *, const sigset_t *);
  static const Real pselectNow = real<Real>("pselect");
  return leaveErrnoChanged(pselectNow(count, readable, writable, failed, limit, mask));
}

extern "C" int clock_gettime(clockid_t clock, struct timespec *now) {
  using Real = int (*)(clockid_t, struct timespec *);
  static const Real clockNow = real<Real>("clock_gettime");
  return leaveErrnoChanged(clockNow(clock, now));
}

extern "C" ssize_t write(int fd, const void *data, size_t count) {
  using Real = ssize_t (*)(int, const void *, size_t);
  static const Real writeNow = real<Real>("write");
  return leaveErrnoChanged(writeNow(fd, data, count));
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
