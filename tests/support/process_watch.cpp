// SPDX-License-Identifier: MIT
#include "tests/support/process_watch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <sstream>
#include <string>

namespace testsupport {

namespace {

// The fields of /proc/PID/stat after the command's name, which is in
// parentheses and may itself hold blanks and parentheses: the state first.
struct StatLine {
  char state = '?';
  unsigned long long userTicks = 0;
  unsigned long long systemTicks = 0;
};

std::optional<StatLine> readStat(pid_t pid) {
  // Read with the system's calls: a process that ends while its file is
  // read makes the read fail, which a stream would throw for.
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::array<char, 1024> buffer{};
  const ssize_t got = ::read(fd, buffer.data(), buffer.size() - 1);
  ::close(fd);
  if (got <= 0) {
    return std::nullopt;
  }
  const std::string text(buffer.data(), static_cast<std::size_t>(got));
  const std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(text.substr(nameEnd + 1));
  StatLine stat;
  fields >> stat.state;
  // ppid, pgrp, session, tty_nr, tpgid, flags, minflt, cminflt, majflt,
  // cmajflt: ten fields before utime and stime.
  std::string skipped;
  for (int i = 0; i < 10; ++i) {
    fields >> skipped;
  }
  fields >> stat.userTicks >> stat.systemTicks;
  if (!fields) {
    return std::nullopt;
  }
  return stat;
}

} // namespace

std::optional<std::chrono::milliseconds> processorTime(pid_t pid) {
  const std::optional<StatLine> stat = readStat(pid);
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (!stat || stat->state == 'Z' || stat->state == 'X' || ticksPerSecond <= 0) {
    return std::nullopt;
  }
  const unsigned long long ticks = stat->userTicks + stat->systemTicks;
  return std::chrono::milliseconds(static_cast<long long>(ticks * 1000 / ticksPerSecond));
}

bool processEnded(pid_t pid) {
  if (!systemShowsProcessorTime()) {
    return false;
  }
  const std::optional<StatLine> stat = readStat(pid);
  return !stat || stat->state == 'Z' || stat->state == 'X';
}

bool processStopped(pid_t pid) {
  const std::optional<StatLine> stat = readStat(pid);
  return stat && (stat->state == 'T' || stat->state == 't');
}

bool systemShowsProcessorTime() { return readStat(::getpid()).has_value(); }

} // namespace testsupport
