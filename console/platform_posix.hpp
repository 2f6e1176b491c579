// SPDX-License-Identifier: MIT
#pragma once

#include <sys/select.h>

#include <chrono>
#include <cstddef>
#include <optional>

// What the byte layer has on POSIX systems beyond platform.hpp: the read of
// standard input that a pause needs, with a deadline and the signals it
// answers, its sleep and its look at whether the terminal refuses it a read
// (the background), and the clock its deadlines are on. The byte layer
// (platform_posix.cpp) has the one wait and the one read beneath them: the
// shop's line reads come through platform.hpp's readStandardInput, the pause
// (screen_commands_posix.cpp) reads its key through readStandardInputUntil,
// and its signals' room (pause_signals_posix.cpp) sleeps and asks whether the
// terminal refuses it a read. Only those three files include this header,
// and only the byte layer reads.
namespace console::platform {

// What a read of standard input came to.
enum class InputEvent {
  Bytes,      // `count` bytes came, at least one
  TimedOut,   // the deadline came first
  Signal,     // a signal let in by the mask came first
  OutputLost, // the output pipe's reader has gone: nothing read could be answered
  Refused,    // the read failed with EIO: the terminal refuses it to a process
              // in the background that does not stop for it (SIGTTIN blocked or
              // ignored, an orphaned group), or the terminal has gone
  Ended,      // the input has ended, or cannot be read at all
};

struct InputRead {
  InputEvent event;
  std::size_t count;
};

// A point in time on CLOCK_MONOTONIC, which goes on whatever the system's
// time of day does: the time since the clock's start. (std::chrono's
// steady_clock would need the C++ runtime.)
using MonotonicTime = std::chrono::nanoseconds;
MonotonicTime monotonicNow();

// Reads what standard input has ready, at most `size` bytes (at least one),
// waiting for at least one until `deadline` (none: for ever; one that has
// passed: only what is there already), in the one wait, with the signals
// `letIn` lets in during the wait alone (none: the mask stays as it is). A read that the system
// refuses for now (EINTR, EAGAIN: a non-blocking input that another reader emptied first) is waited
// for again, never taken for the end.
InputRead readStandardInputUntil(char *buffer, std::size_t size,
                                 std::optional<MonotonicTime> deadline, const sigset_t *letIn);

// Sleeps for `period` at most, in the one wait with the signals `letIn` lets
// in; a signal ends the sleep.
void sleepUnlessASignal(MonotonicTime period, const sigset_t *letIn);

// Whether the terminal that is standard input refuses it a read now, as it
// refuses one to a process of a background group: a read of no bytes with
// SIGTTIN blocked, which takes nothing, stops nothing and fails with EIO
// there alone (POSIX lets a read of no bytes report that error; Linux and
// the BSDs do). For the one case that a process group's number cannot tell:
// the foreground test of a process whose own group is outside its PID
// namespace.
bool standardInputReadRefused();

} // namespace console::platform
