// SPDX-License-Identifier: MIT
#pragma once

// What the shop asked of the system while it waited, as the library
// tests/pty/record_waits.cpp writes it down inside the shop: its clock
// readings, its reads of standard input and its waits with the limits it
// passed. A deadline checked on these is checked on the shop's own numbers,
// exactly: however late a busy machine lets the shop or the test run, a
// deadline worked out wrongly shows in them as wrong, and a right one as
// right.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/preloaded.hpp"

namespace ptytest {

struct Recorded {
  enum class Kind { Clock, Read, Wait };
  Kind kind = Kind::Clock;
  long long clock = 0;  // Clock: CLOCK_MONOTONIC, in nanoseconds
  long long result = 0; // Read, Wait: what the call returned
  int error = 0;        // its errno, where it failed
  std::string bytes;    // Read: the first bytes read
  // Wait: the descriptors watched (bit masks), the limit passed (none: for
  // ever), those found ready for reading, and whether the library held it
  // until a signal or a byte came.
  unsigned long long watchedForReading = 0;
  unsigned long long watchedForWriting = 0;
  std::optional<long long> limit;
  unsigned long long readyForReading = 0;
  bool held = false;

  // A wait for standard input (not for room to write).
  [[nodiscard]] bool waitsForInput() const {
    return kind == Kind::Wait && (watchedForReading & 1U) != 0;
  }
};

class RecordedWaits {
public:
  // `tag` keeps each test's record apart. `holdFirstLimitedWait`: the first
  // wait with a limit above zero comes back only once a signal or a byte
  // comes, as on a machine so busy that the shop's timer fires late.
  explicit RecordedWaits(const std::string &tag, bool holdFirstLimitedWait = false);
  RecordedWaits(const RecordedWaits &) = delete;
  RecordedWaits &operator=(const RecordedWaits &) = delete;
  ~RecordedWaits();

  [[nodiscard]] std::vector<std::pair<std::string, std::string>> environment() const;
  [[nodiscard]] bool loaded() const { return library_.loaded(); }
  [[nodiscard]] std::string whyNotLoaded() const { return library_.whyNotLoaded(); }

  // Everything recorded so far, in order.
  [[nodiscard]] std::vector<Recorded> events() const;

private:
  testsupport::Preloaded library_;
  std::string path_;
  bool hold_;
};

// Where in the record the shop made its last read that ended with `bytes`
// (a key's first bytes, read alone or at the end of a line typed ahead).
std::optional<std::size_t> readOf(const std::vector<Recorded> &events, std::string_view bytes);

// The shop's clock reading just after that read, if it made one: the time
// the shop took the bytes.
std::optional<long long> clockAfter(const std::vector<Recorded> &events, std::size_t at);

// Once a key's first bytes have been read at `at`, and nothing more is
// typed, the shop waits for the rest of it until `rest` after its clock
// reading that followed the read (for bytes typed ahead, as the pause
// begins), and not a moment longer, whatever signal
// cuts its waits meanwhile: each wait's limit is worked out afresh from a
// clock reading after the last wait, as exactly what is left until then (or
// zero, once that time is past); the waiting ends with the first wait that
// times out, after which the next wait (the menu's read) has no limit. At
// least `signalsAtLeast` of the waits must have been cut by a signal, or the
// record shows nothing of what a signal does to the deadline.
testing::AssertionResult restOfAKeyWaitedForExactly(const std::vector<Recorded> &events,
                                                    std::size_t at, std::chrono::milliseconds rest,
                                                    std::size_t signalsAtLeast);

// Where standard output is a pipe, the shop learns of its reader's loss in
// the wait it is in, whatever it waits for: every wait for input watches
// standard output too and has no limit (no wait comes back now and then to
// look), and the wait that finds the reader gone is the shop's last.
testing::AssertionResult lostOutputSeenByTheWaitItself(const std::vector<Recorded> &events);

} // namespace ptytest
