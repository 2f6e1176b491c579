// SPDX-License-Identifier: MIT
#pragma once

// Runs the built shop on a pseudo-terminal, the way a customer meets it: the
// test types at the terminal and reads every byte the terminal is sent. A
// terminal view over tests/support/shop_child.hpp, whose one wait every wait
// here is: a shop that hangs fails its test instead of blocking the suite.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/shop_child.hpp"
#include "tests/support/test_text.hpp"

namespace ptytest {

using testsupport::Millis;
using testsupport::quietPeriod;
using testsupport::stoppedMarker;
using testsupport::waitLimit;

using testsupport::ChildOptions;
using testsupport::onATerminal;
using testsupport::Stream;

// The options with the shop as the first process of a PID namespace of its
// own (unshare --pid --fork): in unshare's process group, outside the
// namespace, or, as a container's only process, the leader of a session of
// its own with the terminal (setsid --ctty, with no job control); and why no
// such namespace can be made here (no unshare(1), or no privilege for it;
// empty where one can).
ChildOptions inAPidNamespace(ChildOptions options, bool sessionOfItsOwn = false);
std::string pidNamespaceUnavailable();

class ShopOnPty {
public:
  // The options' streams not chosen are the terminal, their TERM where they
  // say none one that takes control sequences (onATerminal).
  explicit ShopOnPty(ChildOptions options = {});
  ShopOnPty(const ShopOnPty &) = delete;
  ShopOnPty &operator=(const ShopOnPty &) = delete;
  ~ShopOnPty();

  // The terminal's settings before the shop ran, and now.
  [[nodiscard]] const termios &settingsAtStart() const { return settingsAtStart_; }
  [[nodiscard]] termios currentSettings() const;
  // Puts settings on the terminal, as a shell does when its job stops.
  void setSettings(const termios &settings) const;
  // The terminal's window made this many columns wide, its rows as they
  // are, as a user drags its edge: the system tells the foreground group
  // (SIGWINCH).
  void resize(unsigned short columns) const;
  // Polls the terminal's settings until `wanted` holds for them.
  testing::AssertionResult waitForSettings(bool (*wanted)(const termios &),
                                           std::string_view description,
                                           Millis timeout = waitLimit);

  // Keys typed at the terminal, sent in one write.
  void type(std::string_view keys) const;
  // Stream::Pipe as input: text for standard input, and its end.
  void feed(std::string_view text);
  void closeInput();
  // Stream::Pipe as output: closes the test's end of the pipe unread, as a
  // reader that goes away.
  void closeOutput();
  // Closes the test's side of the terminal, as a terminal window that is
  // closed or a line that drops: the system hangs the terminal up. From then
  // on the terminal can be neither read nor typed at, nor its settings seen.
  void hangUp();

  // Reads the terminal until `text` appears after the previous match; on
  // success the next search starts after it.
  testing::AssertionResult waitFor(std::string_view text, Millis timeout = waitLimit);
  // Succeeds when the terminal (and standard output, where it is read) gets
  // nothing for `period` and the shop is still running: it is waiting.
  testing::AssertionResult staysQuiet(Millis period = quietPeriod);
  // Every byte the terminal was sent so far, typed echoes included.
  [[nodiscard]] const std::string &screen() const { return child_.terminal(); }

  // Stream::Pipe or Stream::Socket as output: reads standard output until `text`
  // appears there after the previous match there; on success the next
  // search there starts after it. From then on standard output is read as
  // the terminal is, and `output` holds all it gave.
  testing::AssertionResult waitForOutput(std::string_view text, Millis timeout = waitLimit);
  [[nodiscard]] const std::string &output() const { return child_.recorded(STDOUT_FILENO); }
  // Stream::File as output: everything the shop wrote into the file so far.
  [[nodiscard]] std::string fileOutput() const { return child_.fileContents(STDOUT_FILENO); }

  // Stream::Pipe as output: reads at least `count` bytes of standard output, then
  // closes the test's end of the pipe.
  testing::AssertionResult readOutputThenClose(std::size_t count, Millis timeout = waitLimit);

  // Under job control, with the shop stopped: its shell continues it in the
  // background (bg), keeping the terminal for itself, or in the foreground
  // (fg), giving the terminal to it.
  void continueInTheBackground() const;
  void continueInTheForeground() const;

  // The process the test started (the job-control shell in that mode).
  [[nodiscard]] pid_t pid() const { return child_.pid(); }
  // The terminal's foreground process group: the shop's own under job
  // control, once it has taken the terminal.
  testing::AssertionResult waitForShopGroup(pid_t &group, Millis timeout = waitLimit);
  // Write calls the shop has made so far and the bytes they wrote, from the
  // system's accounting of the process; empty where the system does not
  // show it.
  struct Writes {
    unsigned long calls = 0;
    unsigned long bytes = 0;
  };
  [[nodiscard]] std::optional<Writes> writes() const;

  // Waits for the shop to end, reading the terminal meanwhile so that it is
  // never blocked on a full terminal.
  testing::AssertionResult waitForExit(int &status, Millis timeout = waitLimit);

  // The child and its streams under this terminal view: for a test that
  // waits for a condition of its own.
  [[nodiscard]] testsupport::ShopChild &child() { return child_; }

private:
  [[nodiscard]] std::string recentOutput() const;

  testsupport::ShopChild child_;
  termios settingsAtStart_{};
  std::size_t cursor_ = 0;
  std::size_t outputCursor_ = 0;
};

// The pause's terminal mode: no echo, no line editing.
bool inPauseMode(const termios &settings);

// The settings found with echo and line editing off and one byte at a time,
// all else as found: the pause's mode, and the mode bash's line editor sets
// while it reads a command line.
termios keyAtATime(const termios &found);

// Succeeds when every field of the two settings agrees; names those that
// differ otherwise.
testing::AssertionResult sameSettings(const termios &before, const termios &after);

using testsupport::describeStatus;
using testsupport::killedBy;
using testsupport::visible;

} // namespace ptytest
