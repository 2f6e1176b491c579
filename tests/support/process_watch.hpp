// SPDX-License-Identifier: MIT
#pragma once

// What the system shows of a running process that a test watches, from
// /proc/PID/stat: its state and the processor time it has used. Linux only;
// elsewhere every figure is empty.

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace testsupport {

// A process's state (R running or ready to run, S asleep in a wait, D in an
// uninterruptible wait, T stopped, Z ended and not yet reaped) and the
// processor time it has used in user and system mode together, in clock
// ticks. Empty where the system does not show it.
struct ProcessActivity {
  char state = '?';
  unsigned long long cpuTicks = 0;
};
std::optional<ProcessActivity> processActivity(pid_t pid);

// The processor time the process has used so far; empty once it has ended
// (or where /proc cannot tell).
std::optional<std::chrono::milliseconds> processorTime(pid_t pid);

// Whether the process has ended: gone, or a zombie that nobody has reaped
// yet (a process whose parent died is reaped by whoever adopts it, maybe
// never, in a container). False where /proc cannot tell.
bool processEnded(pid_t pid);

// Whether the process is stopped (by a signal or a debugger).
bool processStopped(pid_t pid);

// Whether this system shows processes' figures at all: this process's own.
bool systemShowsProcessorTime();

} // namespace testsupport
