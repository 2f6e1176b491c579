// SPDX-License-Identifier: MIT
#include "tests/pty/shop_on_pty.hpp"

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <utility>

namespace ptytest {

namespace {

// The same path serves the command built for the child and the probe below, so the probe tries the
// very program that a test would run. It is absolute because execl searches no PATH.
constexpr const char *unshareProgram = "/usr/bin/unshare";

} // namespace

// Replaces any command already in the options. Each wrapper runs the words after its own flags as
// a program, so the shop's path must come last: unshare --pid --fork, then perhaps setsid --ctty,
// then the shop. Without --fork the shop would stay outside, as a new PID namespace takes in only
// the children of the process that made it.
ChildOptions inAPidNamespace(ChildOptions options, bool sessionOfItsOwn) {
  options.command = {unshareProgram, "--pid", "--fork"};
  if (sessionOfItsOwn) {
    options.command.insert(options.command.end(), {"/usr/bin/setsid", "--ctty"});
  }
  options.command.push_back(testsupport::builtShopPath());
  return options;
}

std::string pidNamespaceUnavailable() {
  // The static makes the probe run once per test process; later calls return the remembered
  // answer.
  static const std::string why = [] {
    if (::access(unshareProgram, X_OK) != 0) {
      return std::string(unshareProgram) + " is not there (util-linux)";
    }
    const pid_t tried = ::fork();
    // The child leaves by _exit if the exec fails, so that it neither flushes the test's copied
    // stdio buffers nor runs its exit handlers. Its status 127 is then reported below as a failed
    // probe.
    if (tried == 0) {
      ::execl(unshareProgram, unshareProgram, "--pid", "--fork", "/bin/true", nullptr);
      ::_exit(127);
    }
    int status = 0;
    // A wait interrupted by a signal is repeated. The test for a positive pid keeps a failed fork
    // out: waitpid(-1) would wait for any child of the test process.
    while (tried > 0 && ::waitpid(tried, &status, 0) < 0 && errno == EINTR) {
    }
    if (tried < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return std::string("unshare --pid --fork cannot make a PID namespace here (it needs the "
                         "privilege to: root, or user namespaces)");
    }
    return std::string();
  }();
  return why;
}

void ShopOnPty::continueInTheBackground() const { child_.continueInTheBackground(); }

void ShopOnPty::continueInTheForeground() const { child_.continueInTheForeground(); }

ShopOnPty::ShopOnPty(ChildOptions options) : child_(onATerminal(std::move(options))) {
  // An output that is not the terminal is read only where a test asks for
  // it: what the shop wrote there waits in the pipe, as for a reader that
  // takes nothing.
  child_.holdOutput(STDOUT_FILENO, true);
  // A child that did not start has no terminal to ask, and the settings then stay zeroed.
  // ADD_FAILURE is used because gtest's fatal assertions cannot stand in a constructor.
  if (child_.started() && ::tcgetattr(child_.terminalDescriptor(), &settingsAtStart_) != 0) {
    ADD_FAILURE() << "tcgetattr on the terminal: " << std::strerror(errno);
  }
}

ShopOnPty::~ShopOnPty() = default;

termios ShopOnPty::currentSettings() const {
  termios settings{};
  // A failure marks the test as failed but still returns zeroed settings, so callers get a value
  // either way.
  if (::tcgetattr(child_.terminalDescriptor(), &settings) != 0) {
    ADD_FAILURE() << "tcgetattr on the terminal: " << std::strerror(errno);
  }
  return settings;
}

void ShopOnPty::setSettings(const termios &settings) const {
  // TCSANOW changes the settings at once, neither waiting for pending output nor dropping unread
  // input.
  if (::tcsetattr(child_.terminalDescriptor(), TCSANOW, &settings) != 0) {
    ADD_FAILURE() << "tcsetattr on the terminal: " << std::strerror(errno);
  }
}

void ShopOnPty::resize(unsigned short columns) const {
  winsize size{};
  // The present size is read first so that the rows survive the change; after a failed read
  // nothing is set, or the window would get zero rows.
  if (::ioctl(child_.terminalDescriptor(), TIOCGWINSZ, &size) != 0) {
    ADD_FAILURE() << "TIOCGWINSZ on the terminal: " << std::strerror(errno);
    return;
  }
  size.ws_col = columns;
  if (::ioctl(child_.terminalDescriptor(), TIOCSWINSZ, &size) != 0) {
    ADD_FAILURE() << "TIOCSWINSZ on the terminal: " << std::strerror(errno);
  }
}

testing::AssertionResult ShopOnPty::waitForSettings(bool (*wanted)(const termios &),
                                                    std::string_view description, Millis timeout) {
  return child_.waitUntil([&] { return wanted(currentSettings()); },
                          "the terminal did not come into " + std::string(description), timeout);
}

void ShopOnPty::type(std::string_view keys) const { child_.type(keys); }

void ShopOnPty::feed(std::string_view text) { child_.feed(text); }

void ShopOnPty::closeInput() { child_.closeInput(); }

void ShopOnPty::closeOutput() { child_.closeOutput(STDOUT_FILENO); }

void ShopOnPty::hangUp() { child_.hangUp(); }

std::string ShopOnPty::recentOutput() const {
  const std::string &seen = child_.terminal();
  // The min keeps substr from throwing, which it does for a start beyond the end.
  return "after the previous match it showed [" +
         visible(std::string_view(seen).substr(std::min(cursor_, seen.size()))) + "]";
}

testing::AssertionResult ShopOnPty::waitFor(std::string_view text, Millis timeout) {
  std::size_t found = std::string::npos;
  testing::AssertionResult shown = child_.waitUntil(
      [&] {
        // Each poll searches again from the cursor, so a text that arrives in pieces matches once
        // its last byte is there.
        found = child_.terminal().find(text, cursor_);
        return found != std::string::npos;
      },
      "the terminal did not show [" + visible(text) + "]", timeout,
      [this] { return recentOutput(); });
  if (shown) {
    // The cursor moves only on success: 32 characters found at 100 put it at 132, while a failed
    // wait leaves the place as it was.
    cursor_ = found + text.size();
  }
  return shown;
}

testing::AssertionResult ShopOnPty::waitForOutput(std::string_view text, Millis timeout) {
  // Lifts the hold set in the constructor and does not put it back. Standard output has its own
  // cursor, so matches there do not move the terminal's.
  child_.holdOutput(STDOUT_FILENO, false);
  std::size_t found = std::string::npos;
  testing::AssertionResult shown = child_.waitUntil(
      [&] {
        found = output().find(text, outputCursor_);
        return found != std::string::npos;
      },
      "standard output did not give [" + visible(text) + "]", timeout,
      [this] {
        return "after the previous match it gave [" +
               visible(
                   std::string_view(output()).substr(std::min(outputCursor_, output().size()))) +
               "]";
      });
  if (shown) {
    outputCursor_ = found + text.size();
  }
  return shown;
}

testing::AssertionResult ShopOnPty::staysQuiet(Millis period) {
  // Quiet is judged by the growth of the recorded bytes. Output sent earlier but recorded only
  // during the period counts as noise too, so wait for the expected text first.
  const std::size_t before = child_.terminal().size();
  const std::size_t outputBefore = output().size();
  child_.waitOut(period);
  if (child_.terminal().size() != before) {
    return testing::AssertionFailure()
           << "the shop did not wait: within " << period.count()
           << " ms of nothing typed the terminal was sent ["
           << visible(std::string_view(child_.terminal()).substr(before)) << "]";
  }
  if (output().size() != outputBefore) {
    return testing::AssertionFailure()
           << "the shop did not wait: within " << period.count()
           << " ms of nothing typed standard output gave ["
           << visible(std::string_view(output()).substr(outputBefore)) << "]";
  }
  // A shop that ended without a word leaves both streams quiet as well, so silence alone does not
  // prove that it waits.
  if (child_.exited()) {
    return testing::AssertionFailure()
           << "the shop did not wait: it ended (" << describeStatus(*child_.exitStatus()) << ")";
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult ShopOnPty::readOutputThenClose(std::size_t count, Millis timeout) {
  // The goal is a total: with 100 bytes already recorded and a count of 50, reading goes on to
  // 150.
  const std::size_t wanted = child_.recordedSize(STDOUT_FILENO) + count;
  child_.readOutputUpTo(STDOUT_FILENO, wanted);
  const auto got = [&] { return child_.recordedSize(STDOUT_FILENO); };
  testing::AssertionResult read =
      child_.waitUntil([&] { return got() >= wanted || child_.streamEnded(STDOUT_FILENO); },
                       "standard output did not give " + std::to_string(count) + " bytes", timeout);
  if (read && got() < wanted) {
    return testing::AssertionFailure()
           << "standard output ended after " << got() << " of " << count << " bytes";
  }
  if (read) {
    child_.closeOutput(STDOUT_FILENO);
  }
  return read;
}

testing::AssertionResult ShopOnPty::waitForShopGroup(pid_t &group, Millis timeout) {
  const int terminal = child_.terminalDescriptor();
  testing::AssertionResult taken = child_.waitUntil(
      [&] {
        group = ::tcgetpgrp(terminal);
        // Rules out tcgetpgrp's -1 and the shell's own group, then asks that the foreground group
        // be the one known as the shop's. The caller's variable holds the last group polled, even
        // when the wait fails.
        return group > 0 && group != child_.pid() && child_.shopGroup() == group;
      },
      "the shop did not take the terminal", timeout,
      [&] {
        return "foreground group " + std::to_string(group) + ", shell " +
               std::to_string(child_.pid()) + "; " + child_.whatWasSeen();
      });
  return taken;
}

std::optional<ShopOnPty::Writes> ShopOnPty::writes() const {
  // The accounting is that of the process the test started; under job control that is the shell,
  // not the shop.
  const std::optional<testsupport::IoAccounting> counted = testsupport::ioAccounting(pid());
  if (!counted) {
    return std::nullopt;
  }
  return Writes{counted->writeCalls, counted->bytesWritten};
}

testing::AssertionResult ShopOnPty::waitForExit(int &status, Millis timeout) {
  return child_.waitForExit(status, timeout);
}

// Both bits must be off: echo or line editing alone still on gives false.
bool inPauseMode(const termios &settings) { return (settings.c_lflag & (ECHO | ICANON)) == 0; }

termios keyAtATime(const termios &found) {
  termios mode = found;
  // Only these two flags go; ISIG stays as found, so Ctrl-Z can still raise its signal. VMIN 1
  // with VTIME 0 then makes a read block until one byte is there, with no timer.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

testing::AssertionResult sameSettings(const termios &before, const termios &after) {
  std::ostringstream differences;
  const auto flags = [&](const char *name, tcflag_t was, tcflag_t is) {
    // The exclusive or shows just the flipped bits: 0x8a3b before and 0x8a31 after give 0xa. The
    // stream is set back to decimal for the numbers that follow.
    if (was != is) {
      differences << "\n  " << name << ": before 0x" << std::hex << was << ", after 0x" << is
                  << " (bits changed 0x" << (was ^ is) << ")" << std::dec;
    }
  };
  flags("c_iflag", before.c_iflag, after.c_iflag);
  flags("c_oflag", before.c_oflag, after.c_oflag);
  flags("c_cflag", before.c_cflag, after.c_cflag);
  flags("c_lflag", before.c_lflag, after.c_lflag);
  if ((before.c_lflag & ECHO) != 0 && (after.c_lflag & ECHO) == 0) {
    differences << "\n  echo is off";
  }
  if ((before.c_lflag & ICANON) != 0 && (after.c_lflag & ICANON) == 0) {
    differences << "\n  line mode is off";
  }
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      // The braces turn the control character into an int, so it prints as a number and not as a
      // raw byte.
      differences << "\n  c_cc[" << i << "]: before " << int{before.c_cc[i]} << ", after "
                  << int{after.c_cc[i]};
    }
  }
  // The speeds are read through their functions because POSIX leaves open where termios keeps
  // them.
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after)) {
    differences << "\n  line speeds differ";
  }
  if (differences.str().empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "the terminal's settings are not as before:" << differences.str();
}

} // namespace ptytest
