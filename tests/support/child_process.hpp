// SPDX-License-Identifier: MIT
#pragma once

// What the tests need to start a program of the build as a child process
// (tests/support/shop_child.hpp starts the shop) and to read what the system
// knows of it: its environment, its read and write calls, its end. POSIX
// only.

#include <sys/types.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A null-ended array of pointers to the words, as exec and posix_spawn take
// their arguments and environment; valid while the words are.
std::vector<char *> pointersTo(std::vector<std::string> &words);

// This process's environment without the variables named.
std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> names);

// The system's count of a process's read and write calls and of the bytes
// they moved (/proc/PID/io). Linux shows them to an ordinary user only while
// the process runs: once it has ended, even as a zombie not yet reaped, they
// are root's alone. Empty where they cannot be read.
struct IoAccounting {
  unsigned long readCalls = 0;
  unsigned long writeCalls = 0;
  unsigned long bytesRead = 0;
  unsigned long bytesWritten = 0;
};
std::optional<IoAccounting> ioAccounting(pid_t pid);

// Whether this system counts a process's calls at all (a kernel without task
// I/O accounting, or without /proc, does not): this process's own figures.
bool systemCountsIo();

// A wait status in words: "exited with 208", "killed by signal 2
// (Interrupt)", "stopped by signal 19".
std::string describeStatus(int status);
// Those words for a process that the signal ended.
std::string killedBy(int signalNumber);

// How a run of the shop ends: normally (at the closing credit or at the end
// of input), and with a write to standard output that failed.
inline const std::string endedNormally = "exited with 208";
inline const std::string endedByAWriteError = "exited with 1";

} // namespace testsupport
