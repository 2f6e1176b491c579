// SPDX-License-Identifier: MIT
#pragma once

// Whether a process that waits uses the processor meanwhile: a wait in the
// system costs next to nothing, a loop of calls that fail or return at once
// a large part of a processor. Linux only (/proc/PID/stat).

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <optional>

#include "tests/support/process_watch.hpp"
#include "tests/support/waits.hpp"

namespace testsupport {

// A process that polls uses a large part of a processor in the quiet
// period, even on a loaded machine; one that waits in the system uses next
// to nothing (the system counts in ticks of 10 ms or less).
inline constexpr std::chrono::milliseconds mostProcessorTimeWhileIdle{50};

// Runs `wait` (which lets the quiet period pass with nothing happening and
// fails if the process did not go on waiting) and checks that the process
// used at most mostProcessorTimeWhileIdle meanwhile.
template <typename Wait>
testing::AssertionResult usesNoProcessorTimeWhile(pid_t pid, const Wait &wait) {
  const std::optional<std::chrono::milliseconds> before = processorTime(pid);
  if (!before) {
    return testing::AssertionFailure()
           << "the processor time of pid " << pid << " could not be read before the wait";
  }
  if (testing::AssertionResult waited = wait(); !waited) {
    return waited;
  }
  const std::optional<std::chrono::milliseconds> after = processorTime(pid);
  if (!after) {
    return testing::AssertionFailure()
           << "the processor time of pid " << pid << " could not be read after the wait (it ended)";
  }
  const std::chrono::milliseconds used = *after - *before;
  if (used > mostProcessorTimeWhileIdle) {
    return testing::AssertionFailure()
           << "in " << quietPeriod.count() << " ms of waiting with nothing happening the shop used "
           << used.count() << " ms of processor time (at most "
           << mostProcessorTimeWhileIdle.count() << " ms): it polls instead of waiting";
  }
  return testing::AssertionSuccess();
}

} // namespace testsupport
