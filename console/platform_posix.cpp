// SPDX-License-Identifier: MIT
// The console's bytes on POSIX systems: what console_io reads from standard
// input and writes to standard output and standard error, on the standard
// file descriptors, and the one wait that these reads and writes all wait
// in (the pause's read with a deadline: console/platform_posix.hpp). This is the one place that
// reads standard input: the shop's lines and the pause's key alike, each into the input buffer.
// Nothing here knows what the bytes say: the pause and the screen commands, above console_io, are
// screen_commands_posix.cpp's.
//
// One code path for every POSIX system: the wait is pselect, which works on
// terminals, pipes and /dev/null alike everywhere (macOS's poll does not
// take terminals), and which lets the pause's signals in during the wait
// alone; all of it POSIX.1-2008.

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <optional>

#include "console/platform.hpp"
#include "console/platform_posix.hpp"

namespace console::platform {

namespace {

// A pipe or FIFO whose reader has gone shows it to select at once: its write
// end is reported readable (Linux, the BSDs and macOS alike), where a pipe
// with a reader never is. Other kinds of output (a terminal, a file, a
// socket) tell nothing that way, and are not watched.
bool outputIsPipeWithAReaderToLose() {
  static const bool pipe = [] {
    struct stat status {};
    return ::fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode) &&
           (::fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) == O_WRONLY;
  }();
  return pipe;
}

enum class WaitResult { Ready, TimedOut, OutputLost, Signal };

constexpr int NO_DESCRIPTOR = -1;

// Waits until `fd` can be read (or written, with `forWriting`), at most
// `limit` (none: for ever); with `fd` NO_DESCRIPTOR, only for the limit or a
// signal. Signals the mask `letIn` does not hold are let in
// during the wait alone (none: the mask stays as it is); one that comes ends
// the wait. A wait to read watches the output pipe too: a shop that waits for
// a customer who can no longer see it would wait for nothing. A wait to write
// needs no such watch: the write that follows it meets a lost reader itself.
WaitResult waitFor(int fd, bool forWriting, const timespec *limit, const sigset_t *letIn) {
  fd_set readable;
  FD_ZERO(&readable);
  fd_set writable;
  FD_ZERO(&writable);
  if (fd != NO_DESCRIPTOR) {
    FD_SET(fd, forWriting ? &writable : &readable);
  }
  const bool watchOutput = fd != NO_DESCRIPTOR && !forWriting && outputIsPipeWithAReaderToLose();
  if (watchOutput) {
    FD_SET(STDOUT_FILENO, &readable);
  }
  const int highest = watchOutput && STDOUT_FILENO > fd ? STDOUT_FILENO : fd;
  const int ready = ::pselect(highest + 1, &readable, &writable, nullptr, limit, letIn);
  if (ready < 0) {
    // Any other failure is one the read or write then reports.
    return errno == EINTR ? WaitResult::Signal : WaitResult::Ready;
  }
  if (ready == 0) {
    return WaitResult::TimedOut;
  }
  if (watchOutput && FD_ISSET(STDOUT_FILENO, &readable)) {
    return WaitResult::OutputLost;
  }
  return WaitResult::Ready;
}

// Writes every byte to `fd`, waiting where a non-blocking descriptor is full.
// Returns 0, or the error number of the write that failed.
int writeAll(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      (void)waitFor(fd, true, nullptr, nullptr);
    } else {
      // A write that takes nothing would never finish either.
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

} // namespace

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

MonotonicTime monotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

InputRead readStandardInputUntil(char *buffer, std::size_t size,
                                 std::optional<MonotonicTime> deadline, const sigset_t *letIn) {
  for (;;) {
    // Once the deadline has passed the wait only looks: a signal that came
    // meanwhile is still answered, and bytes already there (the shop had no
    // time to read them) are still read.
    timespec limit{};
    if (deadline) {
      const MonotonicTime left = *deadline - monotonicNow();
      if (left > MonotonicTime::zero()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        limit.tv_sec = static_cast<time_t>(seconds.count());
        limit.tv_nsec = static_cast<long>((left - seconds).count());
      }
    }
    switch (waitFor(STDIN_FILENO, false, deadline ? &limit : nullptr, letIn)) {
    case WaitResult::TimedOut:
      return {InputEvent::TimedOut, 0};
    case WaitResult::Signal:
      return {InputEvent::Signal, 0};
    case WaitResult::OutputLost:
      return {InputEvent::OutputLost, 0};
    case WaitResult::Ready:
      break;
    }
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got > 0) {
      return {InputEvent::Bytes, static_cast<std::size_t>(got)};
    }
    // errno is looked at before anything else is called: any call may
    // change it.
    if (got < 0 && errno == EIO) {
      return {InputEvent::Refused, 0};
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      return {InputEvent::Ended, 0};
    }
  }
}

void sleepUnlessASignal(MonotonicTime period, const sigset_t *letIn) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(period);
  const timespec limit{static_cast<time_t>(seconds.count()),
                       static_cast<long>((period - seconds).count())};
  (void)waitFor(NO_DESCRIPTOR, false, &limit, letIn);
}

bool standardInputReadRefused() {
  sigset_t onlyTtin;
  sigemptyset(&onlyTtin);
  sigaddset(&onlyTtin, SIGTTIN);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &onlyTtin, &before);
  char none = 0;
  const bool refused = ::read(STDIN_FILENO, &none, 0) < 0 && errno == EIO;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return refused;
}

// The shop's line reads never time out and answer no signal: they wait for
// a line, or the end.
std::size_t readStandardInput(char *buffer, std::size_t size) {
  for (;;) {
    const InputRead got = readStandardInputUntil(buffer, size, std::nullopt, nullptr);
    switch (got.event) {
    case InputEvent::Bytes:
      return got.count;
    case InputEvent::OutputLost:
      // Nothing typed could be answered any more: the input counts as ended,
      // and the shop's next write meets the lost output and ends the run.
    case InputEvent::Refused: // a background read that nothing stops, as ever
    case InputEvent::Ended:
      return 0;
    case InputEvent::TimedOut:
    case InputEvent::Signal:
      break;
    }
  }
}

int writeStandardOutput(const char *data, std::size_t size) {
  return writeAll(STDOUT_FILENO, data, size);
}

// Nothing is left to tell of an error here: the line was the report.
void writeStandardError(const char *data, std::size_t size) {
  (void)writeAll(STDERR_FILENO, data, size);
}

} // namespace console::platform
