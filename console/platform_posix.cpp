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
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      // A write that takes nothing would never finish either.
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

void writeStandardError(const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written == 0 || errno != EINTR) {
      return;
    }
  }
}

} // namespace platform

namespace {

// Terminal mode for the pause. The settings found on entry are restored from
// one place, disableRawMode, which is also run at exit, before a signal that
// ends the program takes its default course, and while the program is stopped.
termios originalTermios;
termios rawTermios;
volatile std::sig_atomic_t rawModeOn = 0;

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
// own settings, so the shell finds it sane; once continued, the pause takes up
// its mode again and goes on waiting for the key.
void stopWithTerminalRestored(int /*signalNumber*/) {
  const int savedErrno = errno;
  const bool pausing = rawModeOn != 0;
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
  if (pausing) {
    rawModeOn = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios);
  }
  errno = savedErrno;
}

void handleUnlessIgnored(int signalNumber, void (*handler)(int)) {
  struct sigaction previous {};
  ::sigaction(signalNumber, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) {
    return; // an ignored signal (nohup, a background job) stays ignored
  }
  struct sigaction mine {};
  mine.sa_handler = handler;
  sigemptyset(&mine.sa_mask);
  ::sigaction(signalNumber, &mine, nullptr);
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
  rawModeOn = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios) == -1) {
    rawModeOn = 0;
    return false;
  }
  return true;
}

// Reads one byte of the terminal, waiting at most `timeoutMillis` (-1: for
// ever). False on timeout, hang-up, error or lost output.
bool readTerminalByte(unsigned char &byte, int timeoutMillis) {
  for (;;) {
    if (waitForInput(timeoutMillis) != InputWait::Ready) {
      return false;
    }
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) {
      return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    return false;
  }
}

// Consumes exactly one key press, however many bytes it sends.
void readKeyPress() {
  KeySequence key;
  unsigned char byte = 0;
  if (!readTerminalByte(byte, -1)) {
    return;
  }
  key.add(byte);
  while (!key.complete() && readTerminalByte(byte, KeySequence::continuationWaitMillis)) {
    key.add(byte);
  }
}

} // namespace

void clearScreen() {
  // Cursor home, erase the display; to a file or pipe a form feed, which is
  // what separates the screens of a transcript.
  writeText(outputIsTerminal() ? "\x1b[H\x1b[2J" : "\f");
}

void pauseForKey() {
  if (!inputIsTerminal()) {
    return; // no key can be pressed
  }
  writeText("Press any key to continue . . . ");
  flushOutput();
  if (enableRawMode()) {
    readKeyPress();
    disableRawMode();
  }
  writeText("\n");
}

} // namespace console
