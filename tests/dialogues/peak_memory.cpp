// SPDX-License-Identifier: MIT
// usage: torqway-peak-memory PROGRAM [ARGUMENT...]
// Runs the program with this process's standard streams, writes its peak
// resident set size in KiB to descriptor 3 and ends as the program ended.
//
// The tests start the shop through this small process rather than directly:
// Linux counts into a new process's peak the memory of the process it was
// started from, and a test runner is larger than the shop.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

extern char **environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

int main(int argc, char **argv) {
  constexpr int report = 3;
  constexpr int failed = 125;
  if (argc < 2 || ::fcntl(report, F_SETFD, FD_CLOEXEC) != 0) {
    return failed;
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    return failed;
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      return failed;
    }
  }
  ::dprintf(report, "%ld\n", usage.ru_maxrss);
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    std::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : failed;
}
