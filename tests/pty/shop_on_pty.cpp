// SPDX-License-Identifier: MIT
#include "tests/pty/shop_on_pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <thread>

#include "tests/support/process_watch.hpp"

namespace ptytest {

namespace {

using Clock = std::chrono::steady_clock;

// What the test sends the job-control shell to have it continue its job.
constexpr int continueInTheBackgroundSignal = SIGUSR1;
constexpr int continueInTheForegroundSignal = SIGUSR2;

long long ticksToMillis(unsigned long long ticks) {
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  return static_cast<long long>(ticksPerSecond > 0
                                    ? ticks * 1000 / static_cast<unsigned long long>(ticksPerSecond)
                                    : ticks * 10);
}

Millis remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
  return left.count() > 0 ? left : Millis{0};
}

void makePipe(std::array<int, 2> &ends) {
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    ends = {-1, -1};
  }
}

void closeIfOpen(int &fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// The child starts as an interactive shell would start it: default signal
// actions (but those the test wants ignored), nothing blocked, and no core
// file for Ctrl-\.
void resetSignals(const Launch &launch) {
  for (const int signalNumber :
       {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGPIPE}) {
    ::signal(signalNumber, SIG_DFL);
  }
  if (launch.ignoreSigpipe) {
    ::signal(SIGPIPE, SIG_IGN);
  }
  for (const int signalNumber : launch.ignoredSignals) {
    ::signal(signalNumber, SIG_IGN);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signalNumber : launch.blockedSignals) {
    sigaddset(&blocked, signalNumber);
  }
  ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
}

// What the child has to say goes to the terminal; nothing can be done if that
// fails.
void tellTerminal(std::string_view text) {
  const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
  (void)written;
}

[[noreturn]] void execShop() {
  ::execl(TORQWAY_SHOP_PATH, TORQWAY_SHOP_PATH, static_cast<char *>(nullptr));
  constexpr std::string_view failed = "cannot start " TORQWAY_SHOP_PATH "\n";
  tellTerminal(failed);
  ::_exit(127);
}

// One write, so that the test finds the whole line once it sees the marker.
const std::string stoppedLine = "\n" + std::string(stoppedMarker) + "\n";

// What the test asks the job-control shell to do with its stopped job.
volatile std::sig_atomic_t continueAsked = 0;
volatile std::sig_atomic_t inTheForeground = 0;

void noteContinueInTheBackground(int /*signal*/) {
  continueAsked = 1;
  inTheForeground = 0;
}

void noteContinueInTheForeground(int /*signal*/) {
  continueAsked = 1;
  inTheForeground = 1;
}

void noteChildChange(int /*signal*/) {}

// A minimal job-control shell: the shop gets a process group of its own and
// the terminal; a stop is reported on the terminal, and the shop's end
// becomes this process's end, so the test sees it unchanged. Asked to (bg,
// fg), it continues the shop with the terminal kept for itself or given to
// the shop.
[[noreturn]] void runUnderJobControl() {
  const pid_t shop = ::fork();
  if (shop == 0) {
    ::setpgid(0, 0);
    // taking the terminal from the background, then SIGTTOU as the test
    // starts the shop with it
    const auto startedWith = ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(STDERR_FILENO, ::getpid());
    ::signal(SIGTTOU, startedWith);
    execShop();
  }
  ::setpgid(shop, shop);
  for (const int signalNumber : {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU}) {
    ::signal(signalNumber, SIG_IGN);
  }
  // Every signal the shell waits for is blocked but inside sigsuspend, so
  // that none comes between a look and the wait.
  sigset_t waitedFor;
  sigemptyset(&waitedFor);
  struct sigaction note {};
  for (const auto &[signalNumber, handler] :
       {std::pair{continueInTheBackgroundSignal, &noteContinueInTheBackground},
        std::pair{continueInTheForegroundSignal, &noteContinueInTheForeground},
        std::pair{SIGCHLD, &noteChildChange}}) {
    note.sa_handler = handler;
    ::sigaction(signalNumber, &note, nullptr);
    sigaddset(&waitedFor, signalNumber);
  }
  sigset_t whileWaiting;
  ::sigprocmask(SIG_BLOCK, &waitedFor, &whileWaiting);
  for (;;) {
    if (continueAsked != 0) {
      continueAsked = 0;
      ::tcsetpgrp(STDERR_FILENO, inTheForeground != 0 ? shop : ::getpgrp());
      ::kill(-shop, SIGCONT);
    }
    int status = 0;
    const pid_t changed = ::waitpid(shop, &status, WUNTRACED | WNOHANG);
    if (changed < 0) {
      ::_exit(126);
    }
    if (changed == 0) {
      ::sigsuspend(&whileWaiting);
      continue;
    }
    if (WIFSTOPPED(status)) {
      tellTerminal(stoppedLine);
      continue;
    }
    if (WIFEXITED(status)) {
      ::_exit(WEXITSTATUS(status));
    }
    const int signalNumber = WTERMSIG(status);
    ::signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), signalNumber);
    ::_exit(128 + signalNumber);
  }
}

// Writes the line into the pipe until nobody reads it any more.
[[noreturn]] void feedForEver(int fd, const std::string &line) {
  ::signal(SIGPIPE, SIG_DFL);
  std::string block;
  while (block.size() < 4096) {
    block += line;
  }
  for (;;) {
    if (::write(fd, block.data(), block.size()) < 0 && errno != EINTR) {
      ::_exit(0);
    }
  }
}

} // namespace

void ShopOnPty::continueInTheBackground() const {
  if (::kill(pid_, continueInTheBackgroundSignal) != 0) {
    ADD_FAILURE() << "kill: " << std::strerror(errno);
  }
}

void ShopOnPty::continueInTheForeground() const {
  if (::kill(pid_, continueInTheForegroundSignal) != 0) {
    ADD_FAILURE() << "kill: " << std::strerror(errno);
  }
}

ShopOnPty::ShopOnPty(const Launch &launch) {
  std::array<int, 2> input{-1, -1};
  std::array<int, 2> output{-1, -1};
  if (launch.input != Input::Terminal) {
    makePipe(input);
  }
  if (launch.output == Output::Pipe) {
    makePipe(output);
  } else if (launch.output == Output::Socket &&
             ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output.data()) != 0) {
    ADD_FAILURE() << "socketpair: " << std::strerror(errno);
  }
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  // Forked, not started with testsupport::spawnInGroup: the shop needs the
  // terminal as its controlling terminal, and a session of its own for it,
  // which forkpty's child sets up before it starts the shop.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return;
  }
  if (pid_ == 0) {
    if (input[0] >= 0) {
      ::dup2(input[0], STDIN_FILENO);
    }
    if (output[1] >= 0) {
      ::dup2(output[1], STDOUT_FILENO);
    }
    // Only the shop's own ends stay open, or a pipe would never end.
    for (int &end :
         {std::ref(input[0]), std::ref(input[1]), std::ref(output[0]), std::ref(output[1])}) {
      closeIfOpen(end);
    }
    resetSignals(launch);
    if (launch.term) {
      ::setenv("TERM", launch.term->c_str(), 1);
    } else {
      ::unsetenv("TERM");
    }
    for (const auto &[name, value] : launch.environment) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (launch.underJobControl) {
      runUnderJobControl();
    }
    execShop();
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  if (::tcgetattr(master_, &settingsAtStart_) != 0) {
    ADD_FAILURE() << "tcgetattr on the terminal: " << std::strerror(errno);
  }
  closeIfOpen(input[0]);
  closeIfOpen(output[1]);
  inputPipe_ = input[1];
  outputPipe_ = output[0];
  if (launch.input == Input::EndlessPipe) {
    feeder_ = ::fork();
    if (feeder_ == 0) {
      closeIfOpen(outputPipe_);
      closeIfOpen(master_);
      feedForEver(inputPipe_, launch.endlessLine);
    }
    closeIfOpen(inputPipe_);
  }
}

ShopOnPty::~ShopOnPty() {
  if (pid_ > 0 && !exitStatus_) {
    pid_t group = -1;
    if (master_ >= 0 && (group = ::tcgetpgrp(master_)) > 0 && group != pid_) {
      ::kill(-group, SIGKILL);
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (feeder_ > 0) {
    ::kill(feeder_, SIGKILL);
    int status = 0;
    ::waitpid(feeder_, &status, 0);
  }
  closeIfOpen(inputPipe_);
  closeIfOpen(outputPipe_);
  closeIfOpen(master_);
}

termios ShopOnPty::currentSettings() const {
  termios settings{};
  if (::tcgetattr(master_, &settings) != 0) {
    ADD_FAILURE() << "tcgetattr on the terminal: " << std::strerror(errno);
  }
  return settings;
}

void ShopOnPty::setSettings(const termios &settings) const {
  if (::tcsetattr(master_, TCSANOW, &settings) != 0) {
    ADD_FAILURE() << "tcsetattr on the terminal: " << std::strerror(errno);
  }
}

testing::AssertionResult ShopOnPty::waitForSettings(bool (*wanted)(const termios &),
                                                    std::string_view description, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  Idleness idleness;
  for (;;) {
    if (wanted(currentSettings())) {
      return testing::AssertionSuccess();
    }
    if (showsNothingMore(idleness)) {
      return testing::AssertionFailure()
             << "the terminal did not come into " << description << "; " << idleReport(idleness)
             << "; the terminal was last sent:\n"
             << recentOutput();
    }
    if (remaining(deadline).count() == 0) {
      return testing::AssertionFailure()
             << "the terminal did not come into " << description << " within " << timeout.count()
             << " ms" << activityReport(idleness) << "; the terminal was last sent:\n"
             << recentOutput();
    }
    readTerminal(Millis{10});
  }
}

void ShopOnPty::type(std::string_view keys) const {
  if (keys.empty()) {
    return;
  }
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    ADD_FAILURE() << "typing " << visible(keys) << ": " << std::strerror(errno);
  }
}

void ShopOnPty::feed(std::string_view text) const {
  if (::write(inputPipe_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ADD_FAILURE() << "feeding " << visible(text) << ": " << std::strerror(errno);
  }
}

void ShopOnPty::closeInput() { closeIfOpen(inputPipe_); }

void ShopOnPty::closeOutput() { closeIfOpen(outputPipe_); }

void ShopOnPty::hangUp() {
  closeIfOpen(master_);
  terminalClosed_ = true;
}

bool ShopOnPty::readTerminal(Millis timeout) {
  if (terminalClosed_) {
    if (timeout.count() > 0) {
      std::this_thread::sleep_for(std::min(timeout, Millis{10}));
    }
    return false;
  }
  pollfd ready{master_, POLLIN, 0};
  const int polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
  if (polled <= 0) {
    return false;
  }
  std::array<char, 4096> buffer{};
  const ssize_t got = ::read(master_, buffer.data(), buffer.size());
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
    terminalClosed_ = true; // the shop and all it started have closed the terminal
  }
  if (got <= 0) {
    return false;
  }
  seen_.append(buffer.data(), static_cast<std::size_t>(got));
  return true;
}

bool ShopOnPty::exited() {
  if (exitStatus_) {
    return true;
  }
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    exitStatus_ = status;
    return true;
  }
  return false;
}

bool ShopOnPty::showsNothingMore(Idleness &idleness) {
  std::vector<pid_t> watched{pid_};
  // Under job control the shop leads the terminal's foreground group.
  if (const pid_t group = master_ >= 0 ? ::tcgetpgrp(master_) : -1; group > 0 && group != pid_) {
    watched.push_back(group);
  }
  std::string states;
  unsigned long long ticks = 0;
  bool asleep = true;
  for (const pid_t pid : watched) {
    const std::optional<testsupport::ProcessActivity> activity = testsupport::processActivity(pid);
    if (!activity) {
      if (pid == pid_ && !exitStatus_) {
        idleness.states.clear();
        return false; // the system does not show it: never give up early
      }
      continue; // reaped, or a group whose leader has gone
    }
    states += activity->state;
    ticks += activity->cpuTicks;
    asleep = asleep && std::string_view("STtZ").find(activity->state) != std::string_view::npos;
  }
  const auto now = Clock::now();
  if (!idleness.ticksAtFirstLook) {
    idleness.ticksAtFirstLook = ticks;
    idleness.ticksWhenLastShown = ticks;
  }
  // A process that leaves the watch (the shop ends below its shell) takes
  // its time with it: the counts start again from what is left.
  idleness.ticksAtFirstLook = std::min(*idleness.ticksAtFirstLook, ticks);
  idleness.ticksWhenLastShown = std::min(idleness.ticksWhenLastShown, ticks);
  const bool shownMore = seen_.size() != idleness.shown;
  if (shownMore) {
    idleness.shown = seen_.size();
    idleness.ticksWhenLastShown = ticks;
  }
  // A test that could not look for a while was itself kept from the
  // processor, and so may have been whatever hands typed keys on to the
  // shop: a machine that busy shows nothing by its quiet.
  const bool lookedLongAgo = now - idleness.lastLook > Millis{300};
  if (!asleep || lookedLongAgo || shownMore || ticks != idleness.ticksAtLastLook) {
    idleness.since = now;
  }
  idleness.lastLook = now;
  idleness.ticksAtLastLook = ticks;
  idleness.states = states;
  // Processor time is counted only while the shop runs, so a loaded
  // machine stretches this bound and never shortens it.
  idleness.spinning = ticksToMillis(ticks - idleness.ticksWhenLastShown) >= spinLimit.count();
  return idleness.spinning || now - idleness.since >= idleLimit;
}

std::string ShopOnPty::idleReport(const Idleness &idleness) {
  if (idleness.spinning) {
    return "gave up early: the shop used " + std::to_string(spinLimit.count()) +
           " ms of processor time without sending the terminal anything new (process states " +
           idleness.states + ")";
  }
  return "gave up early: for " + std::to_string(idleLimit.count()) +
         " ms the terminal got nothing new while the shop waited, idle (" +
         (idleness.states.empty() ? "ended" : "process states " + idleness.states) + ")";
}

std::string ShopOnPty::activityReport(const Idleness &idleness) {
  if (idleness.states.empty() || !idleness.ticksAtFirstLook) {
    return "";
  }
  return " (meanwhile the shop used " +
         std::to_string(ticksToMillis(idleness.ticksAtLastLook - *idleness.ticksAtFirstLook)) +
         " ms of processor time; process states at the end " + idleness.states + ")";
}

std::string ShopOnPty::recentOutput() const {
  constexpr std::size_t shown = 900;
  const std::size_t from = seen_.size() > shown ? seen_.size() - shown : 0;
  return "  [" + visible(std::string_view(seen_).substr(from)) + "]";
}

testing::AssertionResult ShopOnPty::waitFor(std::string_view text, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  Idleness idleness;
  for (;;) {
    const std::size_t found = seen_.find(text, cursor_);
    if (found != std::string::npos) {
      cursor_ = found + text.size();
      return testing::AssertionSuccess();
    }
    // Once the shop has ended, the terminal is read to its end (the kernel
    // hands it all on before it reports the end), however long that takes.
    if (exited() && terminalClosed_) {
      return testing::AssertionFailure() << "the shop ended (" << describeStatus(*exitStatus_)
                                         << ") before the terminal showed [" << visible(text)
                                         << "]; after the previous match it showed ["
                                         << visible(std::string_view(seen_).substr(cursor_)) << "]";
    }
    if (showsNothingMore(idleness)) {
      return testing::AssertionFailure()
             << "the terminal did not show [" << visible(text) << "]; " << idleReport(idleness)
             << "; after the previous match it showed ["
             << visible(std::string_view(seen_).substr(cursor_)) << "]";
    }
    if (remaining(deadline).count() == 0) {
      return testing::AssertionFailure()
             << "the terminal did not show [" << visible(text) << "] within " << timeout.count()
             << " ms" << activityReport(idleness) << "; after the previous match it showed ["
             << visible(std::string_view(seen_).substr(cursor_)) << "]";
    }
    readTerminal(std::min(remaining(deadline), Millis{100}));
  }
}

testing::AssertionResult ShopOnPty::staysQuiet(Millis period) {
  const std::size_t before = seen_.size();
  const auto deadline = Clock::now() + period;
  while (remaining(deadline).count() > 0) {
    readTerminal(remaining(deadline));
  }
  if (seen_.size() != before) {
    return testing::AssertionFailure() << "the shop did not wait: within " << period.count()
                                       << " ms of nothing typed the terminal was sent ["
                                       << visible(std::string_view(seen_).substr(before)) << "]";
  }
  if (exited()) {
    return testing::AssertionFailure()
           << "the shop did not wait: it ended (" << describeStatus(*exitStatus_) << ")";
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult ShopOnPty::readOutputThenClose(std::size_t count, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  Idleness idleness;
  std::size_t got = 0;
  while (got < count) {
    if (remaining(deadline).count() == 0) {
      return testing::AssertionFailure()
             << "standard output gave " << got << " of " << count << " bytes within "
             << timeout.count() << " ms" << activityReport(idleness)
             << "; the terminal was last sent:\n"
             << recentOutput();
    }
    if (showsNothingMore(idleness)) {
      return testing::AssertionFailure()
             << "standard output gave " << got << " of " << count << " bytes; "
             << idleReport(idleness) << "; the terminal was last sent:\n"
             << recentOutput();
    }
    // The terminal is read meanwhile, so that the shop is never blocked on
    // it and what it says there goes into the message.
    readTerminal(Millis{0});
    pollfd ready{outputPipe_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::min(remaining(deadline), Millis{100}).count())) <=
        0) {
      continue;
    }
    std::array<char, 4096> buffer{};
    const std::size_t wanted = std::min(buffer.size(), count - got);
    const ssize_t read = ::read(outputPipe_, buffer.data(), wanted);
    if (read <= 0) {
      return testing::AssertionFailure()
             << "standard output ended after " << got << " of " << count << " bytes";
    }
    got += static_cast<std::size_t>(read);
  }
  closeIfOpen(outputPipe_);
  return testing::AssertionSuccess();
}

testing::AssertionResult ShopOnPty::waitForShopGroup(pid_t &group, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  Idleness idleness;
  for (;;) {
    group = ::tcgetpgrp(master_);
    if (group > 0 && group != pid_) {
      return testing::AssertionSuccess();
    }
    if (showsNothingMore(idleness)) {
      return testing::AssertionFailure()
             << "the shop did not take the terminal (foreground group " << group << ", shell "
             << pid_ << "); " << idleReport(idleness);
    }
    if (remaining(deadline).count() == 0) {
      return testing::AssertionFailure() << "the shop did not take the terminal within "
                                         << timeout.count() << " ms (foreground group " << group
                                         << ", shell " << pid_ << ")" << activityReport(idleness);
    }
    readTerminal(Millis{10});
  }
}

std::optional<ShopOnPty::Writes> ShopOnPty::writes() const {
  const std::optional<testsupport::IoAccounting> counted = testsupport::ioAccounting(pid_);
  if (!counted) {
    return std::nullopt;
  }
  return Writes{counted->writeCalls, counted->bytesWritten};
}

testing::AssertionResult ShopOnPty::waitForExit(int &status, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  Idleness idleness;
  while (!exited()) {
    if (showsNothingMore(idleness)) {
      return testing::AssertionFailure() << "the shop did not end; " << idleReport(idleness)
                                         << "; the terminal was last sent:\n"
                                         << recentOutput();
    }
    if (remaining(deadline).count() == 0) {
      return testing::AssertionFailure()
             << "the shop did not end within " << timeout.count() << " ms"
             << activityReport(idleness) << "; the terminal was last sent:\n"
             << recentOutput();
    }
    readTerminal(std::min(remaining(deadline), Millis{10}));
  }
  status = *exitStatus_;
  return testing::AssertionSuccess();
}

bool inPauseMode(const termios &settings) { return (settings.c_lflag & (ECHO | ICANON)) == 0; }

testing::AssertionResult sameSettings(const termios &before, const termios &after) {
  std::ostringstream differences;
  const auto flags = [&](const char *name, tcflag_t was, tcflag_t is) {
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
      differences << "\n  c_cc[" << i << "]: before " << int{before.c_cc[i]} << ", after "
                  << int{after.c_cc[i]};
    }
  }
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
