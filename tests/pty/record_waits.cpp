// SPDX-License-Identifier: MIT
// Loaded into the shop with LD_PRELOAD by the tests of its deadlines: writes
// down, in order, what the shop asks of the system while it waits, so that a
// test can check each deadline on the numbers the shop worked out itself,
// whatever the machine's load (tests/pty/recorded_waits.hpp reads them):
//   clock NS                  each reading of CLOCK_MONOTONIC, in nanoseconds
//   read RESULT ERRNO HEX     each read of standard input, with its first bytes
//   wait R W LIMIT RESULT ERRNO READY HELD
//                             each pselect: the descriptors watched for reading
//                             and for writing (bit masks), the limit passed in
//                             nanoseconds (- for none), what it returned, the
//                             descriptors then ready for reading, and 1 where
//                             it was held (below)
//   TORQWAY_TEST_WAITS        the file the lines are appended to
//   TORQWAY_TEST_WAITS_HOLD   when set, the first wait with a limit above zero
//                             comes back only once a signal or a byte comes,
//                             however long after its limit: a machine so busy
//                             that the shop's timer fires late, on which a
//                             signal that the test sends surely lands within
//                             that wait.
// It tells that it was loaded as tests/support/announce_loaded.hpp says.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tests/support/announce_loaded.hpp"

namespace {

template <typename Function> Function real(const char *name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Above the descriptors the shop and its tests name.
constexpr int recordAbove = 20;

int openRecord() {
  const char *path = std::getenv("TORQWAY_TEST_WAITS");
  if (path == nullptr) {
    return -1;
  }
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    return -1;
  }
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, recordAbove);
  ::close(fd);
  return high;
}

// Each line in one write, with errno as the shop left it.
__attribute__((format(printf, 1, 2))) void record(const char *format, ...) {
  const int saved = errno;
  static const int fd = openRecord();
  if (fd < 0) {
    errno = saved;
    return;
  }
  std::array<char, 160> line{};
  std::va_list values;
  va_start(values, format);
  const int length = std::vsnprintf(line.data(), line.size(), format, values);
  va_end(values);
  if (length > 0) {
    const ssize_t written =
        ::write(fd, line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1));
    (void)written;
  }
  errno = saved;
}

unsigned long long maskOf(int count, const fd_set *set) {
  unsigned long long mask = 0;
  for (int fd = 0; set != nullptr && fd < count && fd < 64; ++fd) {
    if (FD_ISSET(fd, set)) {
      mask |= 1ULL << fd;
    }
  }
  return mask;
}

bool holdOne = std::getenv("TORQWAY_TEST_WAITS_HOLD") != nullptr;

} // namespace

// The C library's own declarations name their parameters with reserved names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" int clock_gettime(clockid_t clock, struct timespec *now) {
  using Real = int (*)(clockid_t, struct timespec *);
  static const Real clockNow = real<Real>("clock_gettime");
  const int result = clockNow(clock, now);
  if (result == 0 && clock == CLOCK_MONOTONIC) {
    record("clock %lld\n", static_cast<long long>(now->tv_sec) * 1000000000LL + now->tv_nsec);
  }
  return result;
}

extern "C" ssize_t read(int fd, void *buffer, size_t count) {
  using Real = ssize_t (*)(int, void *, size_t);
  static const Real readNow = real<Real>("read");
  const ssize_t got = readNow(fd, buffer, count);
  if (fd == STDIN_FILENO) {
    const int error = got < 0 ? errno : 0;
    std::array<char, 2 * 16 + 1> hex{'-'};
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    for (ssize_t i = 0; i < got && i < 16; ++i) {
      std::snprintf(&hex.at(static_cast<std::size_t>(2 * i)), 3, "%02x", bytes[i]);
    }
    record("read %lld %d %s\n", static_cast<long long>(got), error, hex.data());
  }
  return got;
}

extern "C" int pselect(int count, fd_set *readable, fd_set *writable, fd_set *failed,
                       const struct timespec *limit, const sigset_t *mask) {
  using Real =
      int (*)(int, fd_set *, fd_set *, fd_set *, const struct timespec *, const sigset_t *);
  static const Real pselectNow = real<Real>("pselect");
  const unsigned long long watchedForReading = maskOf(count, readable);
  const unsigned long long watchedForWriting = maskOf(count, writable);
  const bool held = holdOne && limit != nullptr && (limit->tv_sec > 0 || limit->tv_nsec > 0);
  if (held) {
    holdOne = false;
  }
  const int result = pselectNow(count, readable, writable, failed, held ? nullptr : limit, mask);
  const int error = result < 0 ? errno : 0;
  std::array<char, 24> limitText{'-'};
  if (limit != nullptr) {
    std::snprintf(limitText.data(), limitText.size(), "%lld",
                  static_cast<long long>(limit->tv_sec) * 1000000000LL + limit->tv_nsec);
  }
  record("wait %llx %llx %s %d %d %llx %d\n", watchedForReading, watchedForWriting,
         limitText.data(), result, error, result > 0 ? maskOf(count, readable) : 0ULL,
         held ? 1 : 0);
  return result;
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
