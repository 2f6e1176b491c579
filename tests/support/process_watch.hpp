// SPDX-License-Identifier: MIT
#pragma once

// What the system shows of a running process that a test watches, from
// /proc/PID/stat: the processor time it has used, and whether it has ended.
// Linux only; elsewhere every figure is empty.

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace testsupport {

// The processor time the process has used so far, in user and system mode
// together; empty once it has ended (or where /proc cannot tell).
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
