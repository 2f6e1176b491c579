// SPDX-License-Identifier: MIT
#include "tests/support/process_watch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <sstream>
#include <string>

namespace testsupport {

namespace {

bool hasEnded(const ProcessActivity &activity) {
  return activity.state == 'Z' || activity.state == 'X';
}

} // namespace

std::optional<ProcessActivity> processActivity(pid_t pid) {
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
  // The command's name, in parentheses, may hold blanks and parentheses
  // itself; the fields after the last ')' are plain numbers and letters.
  const std::string text(buffer.data(), static_cast<std::size_t>(got));
  const std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(text.substr(nameEnd + 1));
  ProcessActivity activity;
  fields >> activity.state;
  // ppid, pgrp, session, tty_nr, tpgid, flags, minflt, cminflt, majflt,
  // cmajflt: ten fields between the state and utime and stime.
  std::string skipped;
  for (int field = 0; field < 10; ++field) {
    fields >> skipped;
  }
  unsigned long long userTicks = 0;
  unsigned long long systemTicks = 0;
  if (!(fields >> userTicks >> systemTicks)) {
    return std::nullopt;
  }
  activity.cpuTicks = userTicks + systemTicks;
  return activity;
}

std::optional<std::chrono::milliseconds> processorTime(pid_t pid) {
  const std::optional<ProcessActivity> activity = processActivity(pid);
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (!activity || hasEnded(*activity) || ticksPerSecond <= 0) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(
      static_cast<long long>(activity->cpuTicks * 1000 / ticksPerSecond));
}

bool processEnded(pid_t pid) {
  if (!systemShowsProcessorTime()) {
    return false;
  }
  const std::optional<ProcessActivity> activity = processActivity(pid);
  return !activity || hasEnded(*activity);
}

bool processStopped(pid_t pid) {
  const std::optional<ProcessActivity> activity = processActivity(pid);
  return activity && (activity->state == 'T' || activity->state == 't');
}

bool systemShowsProcessorTime() { return processActivity(::getpid()).has_value(); }

} // namespace testsupport
