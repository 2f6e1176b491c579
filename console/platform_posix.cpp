// The console on POSIX systems: raw byte input and output on the standard
// file descriptors, and the two screen commands done by the program itself,
// with escape sequences and a key read straight from the terminal.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "console/console_io.hpp"
#include "console/key_sequence.hpp"
#include "console/platform.hpp"
#include "console/screen_commands.hpp"

namespace console {

namespace platform {

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::size_t readStandardInput(char *buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return 0;
    }
  }
}

bool writeStandardOutput(const char *data, std::size_t size) {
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
      return false;
    }
  }
  return true;
}

} // namespace platform

namespace {

// Terminal mode for the pause. The settings found on entry are restored from
// one place, disableRawMode, which is also run at exit and before a signal
// that ends the program takes its default course.
termios originalTermios;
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

void registerTerminalRestore() {
  static bool registered = false;
  if (registered) {
    return;
  }
  registered = true;
  std::atexit(disableRawMode);
  for (const int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    ::sigaction(signalNumber, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
      continue; // an ignored signal (nohup, a background job) stays ignored
    }
    struct sigaction restore {};
    restore.sa_handler = restoreTerminalAndReraise;
    sigemptyset(&restore.sa_mask);
    ::sigaction(signalNumber, &restore, nullptr);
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
  termios raw = originalTermios;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  rawModeOn = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == -1) {
    rawModeOn = 0;
    return false;
  }
  return true;
}

// Reads one byte of the terminal, waiting at most `timeoutMillis` (-1: for
// ever). False on timeout, hang-up or error.
bool readTerminalByte(unsigned char &byte, int timeoutMillis) {
  for (;;) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeoutMillis);
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled <= 0) {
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
