// SPDX-License-Identifier: MIT
#include "tests/pty/recorded_waits.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "tests/support/test_text.hpp"

namespace ptytest {

namespace {

std::string folder() { return testing::TempDir(); }

// Takes two digits at a time, so 1b5b gives the bytes 0x1b and 0x5b. The recorder writes a lone
// dash for a read that brought no bytes, which gives an empty string here; a digit left without
// its pair is dropped.
std::string bytesFromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t at = 0; hex != "-" && at + 1 < hex.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
  }
  return bytes;
}

// The first word chooses which fields follow, in the order the recorder prints them. For example,
// "wait 3 0 300000000 0 0 0 0" is a wait that watched descriptors 0 and 1 for reading, with a
// limit of 300 ms, and timed out. An unknown first word gives no event.
std::optional<Recorded> parse(const std::string &line) {
  std::istringstream words(line);
  std::string kind;
  words >> kind;
  Recorded event;
  if (kind == "clock") {
    event.kind = Recorded::Kind::Clock;
    words >> event.clock;
  } else if (kind == "read") {
    event.kind = Recorded::Kind::Read;
    std::string hex;
    words >> event.result >> event.error >> hex;
    event.bytes = bytesFromHex(hex);
  } else if (kind == "wait") {
    event.kind = Recorded::Kind::Wait;
    std::string limit;
    int held = 0;
    // The masks are written in hexadecimal and the other numbers in decimal. The stream keeps its
    // base until told otherwise, so each switch must stay beside the field it serves. The limit is
    // taken as text because it may be a dash.
    words >> std::hex >> event.watchedForReading >> event.watchedForWriting >> std::dec >> limit >>
        event.result >> event.error >> std::hex >> event.readyForReading >> std::dec >> held;
    if (limit != "-") {
      event.limit = std::stoll(limit);
    }
    event.held = held != 0;
  } else {
    return std::nullopt;
  }
  // One check after all the fields is enough: once an extraction fails the stream stays failed, so
  // a line with a field missing or malformed is refused whole.
  if (words.fail()) {
    return std::nullopt;
  }
  return event;
}

// Nanoseconds as milliseconds, to the microsecond.
std::string millis(long long nanoseconds) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(3) << static_cast<double>(nanoseconds) / 1e6 << " ms";
  return text.str();
}

// Puts a wait's outcome into words for the story in a failure message. The error number means
// something only for a negative result, and the ready mask only for a positive one.
std::string describe(const Recorded &wait) {
  if (wait.result < 0) {
    return wait.error == EINTR ? "cut by a signal"
                               : "failed: " + std::string(std::strerror(wait.error));
  }
  if (wait.result == 0) {
    return "timed out";
  }
  std::ostringstream text;
  text << "found descriptors ready (mask 0x" << std::hex << wait.readyForReading << ")";
  return text.str();
}

} // namespace

// The process id and the tag together name the record. Since the recorder appends, a file left
// under the same name must go first, or its old lines would be read as this run's.
RecordedWaits::RecordedWaits(const std::string &tag, bool holdFirstLimitedWait)
    : library_(TORQWAY_RECORD_WAITS_LIBRARY, "waits-" + tag, folder()),
      path_(folder() + "torqway-waits-" + std::to_string(::getpid()) + "-" + tag),
      hold_(holdFirstLimitedWait) {
  ::unlink(path_.c_str());
}

RecordedWaits::~RecordedWaits() { ::unlink(path_.c_str()); }

std::vector<std::pair<std::string, std::string>> RecordedWaits::environment() const {
  std::vector<std::pair<std::string, std::string>> variables = library_.environment();
  variables.emplace_back("TORQWAY_TEST_WAITS", path_);
  // The recorder looks only at whether this variable exists, not at its value, so it must be left
  // out altogether when no wait is to be held.
  if (hold_) {
    variables.emplace_back("TORQWAY_TEST_WAITS_HOLD", "1");
  }
  return variables;
}

// Reads the file from its start on every call. The recorder only appends, so an index found in one
// result still names the same event in a later, longer one. With no file yet the result is empty.
std::vector<Recorded> RecordedWaits::events() const {
  std::vector<Recorded> events;
  std::ifstream record(path_);
  std::string line;
  // A line still being written has no line break yet: it is left for later.
  while (std::getline(record, line) && !record.eof()) {
    if (const std::optional<Recorded> event = parse(line)) {
      events.push_back(*event);
    }
  }
  return events;
}

// Searches from the end, with the decrement inside the condition so that index 0 is looked at and
// an empty record ends at once. The recorder keeps at most 16 bytes of a read, so the match is
// against the end of those.
std::optional<std::size_t> readOf(const std::vector<Recorded> &events, std::string_view bytes) {
  for (std::size_t at = events.size(); at-- > 0;) {
    if (events[at].kind == Recorded::Kind::Read && events[at].result > 0 &&
        events[at].bytes.ends_with(bytes)) {
      return at;
    }
  }
  return std::nullopt;
}

std::optional<long long> clockAfter(const std::vector<Recorded> &events, std::size_t at) {
  for (std::size_t next = at + 1; next < events.size(); ++next) {
    if (events[next].kind == Recorded::Kind::Clock) {
      return events[next].clock;
    }
    // Reads that failed or returned nothing are passed over, as they took no bytes and leave the
    // next clock reading still the one sought.
    if (events[next].kind != Recorded::Kind::Read || events[next].result > 0) {
      return std::nullopt; // a wait or another read came first
    }
  }
  return std::nullopt;
}

namespace {

// Goes through the waits for the rest of a key, one at a time, against the
// deadline that the shop's clock reading after the key's bytes set.
class KeyRestCheck {
public:
  // The deadline is fixed here once and never moves: bytes taken at 1000 ms with a rest of 500 ms
  // are due at 1500 ms, however many waits follow.
  KeyRestCheck(long long tookTheBytes, std::chrono::milliseconds rest)
      : tookTheBytes_(tookTheBytes),
        deadline_(tookTheBytes +
                  std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count()) {}

  void clockRead(long long clock) { lastClock_ = clock; }

  // Fails where the wait asked for other than exactly what was left.
  testing::AssertionResult wait(const Recorded &event) {
    ++waits_;
    if (!event.limit) {
      return failure("wait ", waits_,
                     " for the rest of the key had no limit: it would wait for ever");
    }
    if (!lastClock_) {
      return failure(
          "wait ", waits_, " for the rest of the key (limit ", millis(*event.limit),
          ") was not worked out from the clock: the shop did not read it since its last wait");
    }
    // With a deadline of 1500 ms, a reading of 1200 ms leaves 300 ms. A reading of 1600 ms, as
    // after a wait held past its limit, leaves zero and not a negative number.
    const long long left = std::max(0LL, deadline_ - *lastClock_);
    // Told before the checks below, so that a failure's message includes the wait that caused it.
    story_ << "\n  wait " << waits_ << ": at " << since(*lastClock_) << " it asked for "
           << millis(*event.limit) << ", until " << since(*lastClock_ + *event.limit) << "; "
           << describe(event) << (event.held ? " (held past its limit)" : "");
    // Each reading serves one wait only: a second wait with no new reading between finds none and
    // fails above. The story needs the value, so it is cleared only after that.
    lastClock_.reset();
    // Compared to the nanosecond, with no tolerance, since both sides come from the shop's own
    // numbers.
    if (*event.limit != left) {
      return failure("the rest of a key is waited for until ", since(deadline_),
                     " after its last byte came, whatever comes between; wait ", waits_,
                     " asked for ", millis(*event.limit), " where ", millis(left), " was left");
    }
    // Only a signal or a timeout passes. Ready descriptors, or any other error, fail the check.
    if (event.result < 0 && event.error == EINTR) {
      ++signals_;
    } else if (event.result != 0) {
      return failure("wait ", waits_,
                     " for the rest of the key did not time out, with nothing typed");
    }
    return testing::AssertionSuccess();
  }

  [[nodiscard]] std::size_t signals() const { return signals_; }

  // What went wrong, then every wait so far, times told from the shop's
  // clock reading after the key's bytes.
  template <typename... Parts>
  [[nodiscard]] testing::AssertionResult failure(const Parts &...parts) const {
    testing::AssertionResult failed = testing::AssertionFailure();
    (failed << ... << parts);
    failed << "; the waits for the rest of the key, timed from the shop's clock reading after "
              "its byte:"
           << (story_.str().empty() ? " none" : story_.str());
    return failed;
  }

private:
  [[nodiscard]] std::string since(long long clock) const { return millis(clock - tookTheBytes_); }

  long long tookTheBytes_;
  long long deadline_;
  // Empty before the first reading and again after each wait that had a limit.
  std::optional<long long> lastClock_;
  std::size_t waits_ = 0;
  std::size_t signals_ = 0;
  std::ostringstream story_;
};

// The first wait for input after `at`, if there is one.
const Recorded *nextWaitForInput(const std::vector<Recorded> &events, std::size_t at) {
  // The pointer returned points into the caller's vector and holds only while that is unchanged.
  const auto next = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(at) + 1, events.end(),
                                 [](const Recorded &event) { return event.waitsForInput(); });
  return next == events.end() ? nullptr : &*next;
}

} // namespace

// The index must be that of an event in the record, as readOf gives it. Each later event goes to
// the checker in order, until a wait times out or something fails.
testing::AssertionResult restOfAKeyWaitedForExactly(const std::vector<Recorded> &events,
                                                    std::size_t at, std::chrono::milliseconds rest,
                                                    std::size_t signalsAtLeast) {
  const std::optional<long long> tookTheBytes = clockAfter(events, at);
  if (!tookTheBytes) {
    return testing::AssertionFailure()
           << "after reading [" << testsupport::visible(events[at].bytes)
           << "] the shop did not look at its clock before it waited again: it cannot know when "
              "the rest of the key is due";
  }
  KeyRestCheck check(*tookTheBytes, rest);
  // Starts again just after the read, so the reading that set the deadline also reaches the
  // checker. A first wait straight after it must therefore ask for the whole rest.
  for (std::size_t next = at + 1; next < events.size(); ++next) {
    const Recorded &event = events[next];
    if (event.kind == Recorded::Kind::Clock) {
      check.clockRead(event.clock);
    } else if (event.kind == Recorded::Kind::Read && event.result > 0) {
      return check.failure("the shop read [", testsupport::visible(event.bytes),
                           "] while it waited for the rest of the key; nothing more was typed");
    } else if (event.waitsForInput()) {
      if (testing::AssertionResult exact = check.wait(event); !exact) {
        return exact;
      }
      // The checker has let through only zero or a wait cut by a signal, so a result other than
      // zero can only be the latter.
      if (event.result != 0) {
        continue; // cut by a signal
      }
      if (check.signals() < signalsAtLeast) {
        return check.failure(
            check.signals(), " of the waits were cut by a signal, where ", signalsAtLeast,
            " were meant to be: the record shows nothing of what a signal does to the deadline");
      }
      // A record that ends here, with no further wait for input, passes.
      if (const Recorded *after = nextWaitForInput(events, next);
          after != nullptr && after->limit) {
        return check.failure(
            "once the rest of the key was over, the next wait for input had a limit (",
            millis(*after->limit), "): the key was not taken at its deadline");
      }
      return testing::AssertionSuccess();
    }
  }
  return check.failure("the shop's wait for the rest of the key never timed out");
}

testing::AssertionResult lostOutputSeenByTheWaitItself(const std::vector<Recorded> &events) {
  std::size_t waits = 0;
  for (std::size_t at = 0; at < events.size(); ++at) {
    const Recorded &event = events[at];
    if (!event.waitsForInput()) {
      continue;
    }
    ++waits;
    // Bit 1 stands for descriptor 1, standard output; a wait watching both input and output has
    // the mask 3.
    if ((event.watchedForReading & 2U) == 0) {
      return testing::AssertionFailure()
             << "wait " << waits << " for input did not watch standard output, a pipe whose "
             << "reader the shop must not wait beyond";
    }
    // A limit of zero counts too: it is a look that does not wait.
    if (event.limit) {
      return testing::AssertionFailure()
             << "wait " << waits << " for input had a limit (" << millis(*event.limit)
             << "): the shop must learn of a lost output from the wait itself, not by looking "
                "now and then";
    }
    if (event.result > 0 && (event.readyForReading & 2U) != 0) {
      // Looks for waits of every kind, also those only for room to write, since none may follow
      // the loss.
      const auto later =
          std::find_if(events.begin() + static_cast<std::ptrdiff_t>(at) + 1, events.end(),
                       [](const Recorded &next) { return next.kind == Recorded::Kind::Wait; });
      if (later != events.end()) {
        return testing::AssertionFailure()
               << "wait " << waits << " found standard output's reader gone, yet the shop waited "
               << "again (limit " << (later->limit ? millis(*later->limit) : "none")
               << "): it must end at once";
      }
      return testing::AssertionSuccess();
    }
  }
  // Without this an empty record would pass, having broken no rule.
  if (waits == 0) {
    return testing::AssertionFailure() << "the record shows no wait for input at all";
  }
  return testing::AssertionSuccess();
}

} // namespace ptytest
