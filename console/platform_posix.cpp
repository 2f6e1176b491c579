// SPDX-License-Identifier: MIT
// The console on POSIX systems: raw byte input and output on the standard
// file descriptors, and the two screen commands done by the program itself,
// with escape sequences and a key read straight from the terminal.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "console/console_io.hpp"
#include "console/key_sequence.hpp"
#include "console/platform.hpp"
#include "console/screen_commands.hpp"

namespace console {

namespace {

enum class InputWait { Ready, TimedOut, OutputLost };

// Waits until standard input has a byte or its end to report, at most
// `timeoutMillis` (-1: for ever). Standard output is watched too: a pipe whose
// reader has gone (`torqway-shop | head`) reports an error at once, and a shop
// that waits for a customer who can no longer see it would wait for nothing.
InputWait waitForInput(int timeoutMillis) {
  for (;;) {
    std::array<pollfd, 2> watched{{{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}}};
    const int polled = ::poll(watched.data(), watched.size(), timeoutMillis);
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled == 0) {
      return InputWait::TimedOut;
    }
    if (polled > 0 && (watched[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return InputWait::OutputLost;
    }
    return InputWait::Ready; // data, end of input, or an error the read reports
  }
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
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      // A write that takes nothing would never finish either.
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

} // namespace

namespace platform {

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::size_t readStandardInput(char *buffer, std::size_t size) {
  for (;;) {
    if (waitForInput(-1) == InputWait::OutputLost) {
      // Nothing typed could be answered any more: the input counts as ended,
      // and the shop's next write meets the lost output and ends the run.
      return 0;
    }
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return 0;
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

} // namespace platform

namespace {

constexpr std::string_view pausePrompt = "Press any key to continue . . . ";

// Terminal mode for the pause. The settings found on entry are restored from
// one place, disableRawMode, which is also run at exit, before a signal that
// ends the program takes its default course, and while the program is stopped.
termios originalTermios;
termios rawTermios;
volatile std::sig_atomic_t rawModeOn = 0;
// Set by SIGCONT. Whatever stopped the program (Ctrl-Z, kill -STOP, a
// debugger), the shell may have put its own settings on the terminal
// meanwhile, so a pause in progress takes up its mode again.
volatile std::sig_atomic_t continued = 0;

void disableRawMode() {
  if (rawModeOn != 0) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &originalTermios);
    rawModeOn = 0;
  }
}

void restoreTerminalAndReraise(int signalNumber) {
  disableRawMode();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// Ctrl-Z during a pause: while the program is stopped the terminal has its
// own settings, so the shell finds it sane. Once continued, SIGCONT tells the
// pause to take up its mode again.
void stopWithTerminalRestored(int /*signalNumber*/) {
  const int savedErrno = errno;
  disableRawMode();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction handler {};
  ::sigaction(SIGTSTP, &stop, &handler);
  sigset_t stopSignal;
  sigemptyset(&stopSignal);
  sigaddset(&stopSignal, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stopSignal, nullptr);
  std::raise(SIGTSTP); // stops here until continued
  ::sigaction(SIGTSTP, &handler, nullptr);
  errno = savedErrno;
}

void noteContinued(int /*signalNumber*/) { continued = 1; }

// SA_RESTART: a read or write that a stop and continue interrupt goes on by
// itself. The pause's ppoll is never restarted, so the pause still learns of
// the continue at once.
void handle(int signalNumber, void (*handler)(int)) {
  struct sigaction mine {};
  mine.sa_handler = handler;
  mine.sa_flags = SA_RESTART;
  sigemptyset(&mine.sa_mask);
  ::sigaction(signalNumber, &mine, nullptr);
}

void handleUnlessIgnored(int signalNumber, void (*handler)(int)) {
  struct sigaction previous {};
  ::sigaction(signalNumber, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) {
    return; // an ignored signal (nohup, a job runner) stays ignored
  }
  handle(signalNumber, handler);
}

void registerTerminalRestore() {
  static bool registered = false;
  if (registered) {
    return;
  }
  registered = true;
  std::atexit(disableRawMode);
  for (const int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    handleUnlessIgnored(signalNumber, restoreTerminalAndReraise);
  }
  handleUnlessIgnored(SIGTSTP, stopWithTerminalRestored);
  // Continuing is not up to the program, ignored or not; the handler only
  // takes note of it.
  handle(SIGCONT, noteContinued);
}

void applyRawMode() {
  rawModeOn = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios) == -1) {
    rawModeOn = 0;
  }
}

// Echo and line mode off, so one key arrives at once and is not shown.
// Signals stay on: Ctrl-C still interrupts. TCSANOW keeps what was already
// typed, so a key pressed just before the pause still counts.
bool enableRawMode() {
  if (::tcgetattr(STDIN_FILENO, &originalTermios) == -1) {
    return false;
  }
  registerTerminalRestore();
  rawTermios = originalTermios;
  rawTermios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  rawTermios.c_cc[VMIN] = 1;
  rawTermios.c_cc[VTIME] = 0;
  applyRawMode();
  return rawModeOn != 0;
}

// After a stop: the pause's mode again, and the prompt on a line of its own,
// since the shell has written to the terminal and the old prompt may have
// scrolled away.
void takeUpThePauseAgain() {
  applyRawMode();
  writeText("\n");
  writeText(pausePrompt);
  flushOutput();
}

enum class KeyByte { Read, TimedOut, Continued, Gone };

// Reads one byte of the terminal, waiting at most `timeoutMillis` (-1: for
// ever). SIGCONT is blocked except inside ppoll, which `waitMask` lets it
// through, so a continue between the check of the flag and the wait cannot
// be missed. Gone: the input has ended or failed, or the output is lost.
KeyByte readKeyByte(unsigned char &byte, int timeoutMillis, const sigset_t &waitMask) {
  for (;;) {
    if (continued != 0) {
      continued = 0;
      return KeyByte::Continued;
    }
    std::array<pollfd, 2> watched{{{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}}};
    constexpr int millisPerSecond = 1000;
    constexpr long nanosPerMilli = 1000000;
    const timespec limit{timeoutMillis / millisPerSecond,
                         (timeoutMillis % millisPerSecond) * nanosPerMilli};
    const int polled =
        ::ppoll(watched.data(), watched.size(), timeoutMillis < 0 ? nullptr : &limit, &waitMask);
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled == 0) {
      return KeyByte::TimedOut;
    }
    if (polled < 0 || (watched[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return KeyByte::Gone;
    }
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) {
      return KeyByte::Read;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    return KeyByte::Gone;
  }
}

// Consumes exactly one key press, however many bytes it sends. A byte that
// turns out not to belong to the key was read all the same; it goes to the
// shop's next read, as if the pause had never touched it.
void readKeyPress(const sigset_t &waitMask) {
  KeySequence key;
  int timeoutMillis = -1;
  for (;;) {
    unsigned char byte = 0;
    switch (readKeyByte(byte, timeoutMillis, waitMask)) {
    case KeyByte::Continued:
      takeUpThePauseAgain();
      continue;
    case KeyByte::TimedOut: // the key is complete as it stands
    case KeyByte::Gone:
      return;
    case KeyByte::Read:
      break;
    }
    switch (key.add(byte)) {
    case KeySequence::Added::Incomplete:
      timeoutMillis = KeySequence::continuationWaitMillis;
      break;
    case KeySequence::Added::Complete:
      return;
    case KeySequence::Added::NotPart: {
      const char kept = static_cast<char>(byte);
      keepForNextRead(&kept, 1);
      return;
    }
    }
  }
}

// Where TERM is unset, empty or "dumb" (editors' shell buffers, some job
// runners), the terminal understands no control sequence at all; every other
// terminal in use understands cursor home and erase display. The usual rule
// of terminal tools, without loading a terminal database.
bool terminalTakesControlSequences() {
  const char *type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::string_view(type) != "dumb";
}

} // namespace

void clearScreen() {
  if (!outputIsTerminal()) {
    writeText("\f"); // what separates the screens of a transcript
    return;
  }
  // Decided once, at the first screen; a dumb terminal gets each screen after
  // the last.
  static const bool controlSequences = terminalTakesControlSequences();
  if (controlSequences) {
    writeText("\x1b[H\x1b[2J"); // cursor home, erase the display
  }
}

void pauseForKey() {
  if (!inputIsTerminal()) {
    return; // no key can be pressed
  }
  writeText(pausePrompt);
  flushOutput();
  // SIGCONT is held back from before the terminal takes the pause's mode: a
  // stop and continue at any moment after that must reach the key reader.
  sigset_t continueSignal;
  sigemptyset(&continueSignal);
  sigaddset(&continueSignal, SIGCONT);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &continueSignal, &before);
  continued = 0; // a continue before this pause began is no concern of it
  if (enableRawMode()) {
    sigset_t waitMask = before;
    sigdelset(&waitMask, SIGCONT);
    readKeyPress(waitMask);
    disableRawMode();
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  writeText("\n");
}

} // namespace console
