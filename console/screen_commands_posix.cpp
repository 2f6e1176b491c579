// SPDX-License-Identifier: MIT
// The two screen commands on POSIX systems, done by the program itself:
// clearing with escape sequences, and the pause with a key from the
// terminal, in a mode of its own. They sit above console_io: they write their
// texts through it and flush it before the pause waits. The pause holds the
// terminal's mode, the signals it answers and its prompt; its key it decodes
// from the shop's input buffer, which it refills through the byte layer's
// one read beneath console_io (console/posix_wait.hpp), with a deadline and
// the pause's signals let in during the wait alone. What the key does not
// use stays in that buffer for the shop's next read.
//
// The signals are handled with sigaction, sigprocmask, sigpending, raise and
// pselect's mask alone, all of them POSIX.1-2008: one code path for every
// POSIX system.

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "console/console_io.hpp"
#include "console/key_from_input.hpp"
#include "console/key_sequence.hpp"
#include "console/posix_wait.hpp"
#include "console/screen_commands.hpp"

namespace console {

namespace {

constexpr std::string_view pausePrompt = "Press any key to continue . . . ";

// The pause's terminal mode. The settings found when the pause began are put
// back by disableRawMode, which also runs at exit. The pause never writes
// while its mode is on, so a write that ends the program (SIGPIPE at its
// default action) leaves the terminal as found.
termios originalTermios;
termios rawTermios;
bool rawModeOn = false;

void disableRawMode() {
  if (rawModeOn) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &originalTermios);
    rawModeOn = false;
  }
}

void applyRawMode() { rawModeOn = ::tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios) == 0; }

// Echo and line mode off, so one key arrives at once and is not shown.
// Signals stay on: Ctrl-C still interrupts. TCSANOW keeps what was already
// typed, so a key pressed just before the pause still counts.
bool enableRawMode() {
  if (::tcgetattr(STDIN_FILENO, &originalTermios) == -1) {
    return false;
  }
  static const bool restoreAtExit = std::atexit(disableRawMode) == 0;
  (void)restoreAtExit;
  rawTermios = originalTermios;
  rawTermios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  rawTermios.c_cc[VMIN] = 1;
  rawTermios.c_cc[VTIME] = 0;
  applyRawMode();
  return rawModeOn;
}

// The signals a pause answers, only while it runs. For the whole pause they
// are blocked, and let in only inside its one wait; their handlers only
// note which came, and the pause answers it in its own code. So no signal
// can come between two steps of the pause (between a change of the
// terminal's mode and the note of it), and nothing is done in a handler.
// Outside a pause the terminal is as found, and every signal takes its
// course as the program found it.
constexpr std::array endingSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr std::size_t stopIndex = endingSignals.size();
constexpr std::size_t continueIndex = stopIndex + 1;
constexpr std::array answeredSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};

std::array<volatile std::sig_atomic_t, answeredSignals.size()> arrived{};

void noteArrival(int signalNumber) {
  for (std::size_t i = 0; i < answeredSignals.size(); ++i) {
    if (answeredSignals[i] == signalNumber) {
      arrived[i] = 1;
    }
  }
}

class PauseSignals {
public:
  // Blocks and handles every answered signal that the program did not find
  // ignored or blocked (nohup, a job runner: such a signal stays as it is).
  // SIGCONT is always answered: continuing is not up to the program.
  PauseSignals() {
    sigemptyset(&answered_);
    ::sigprocmask(SIG_SETMASK, nullptr, &found_);
    for (std::size_t i = 0; i < answeredSignals.size(); ++i) {
      const int signalNumber = answeredSignals[i];
      ::sigaction(signalNumber, nullptr, &previous_[i]);
      arrived[i] = 0;
      if (signalNumber == SIGCONT ||
          (previous_[i].sa_handler != SIG_IGN && sigismember(&found_, signalNumber) == 0)) {
        sigaddset(&answered_, signalNumber);
      }
    }
    ::sigprocmask(SIG_BLOCK, &answered_, nullptr);
    for (const int signalNumber : answeredSignals) {
      if (sigismember(&answered_, signalNumber) == 1) {
        takeNoteOf(signalNumber);
      }
    }
    waitMask_ = found_;
    sigdelset(&waitMask_, SIGCONT);
  }
  PauseSignals(const PauseSignals &) = delete;
  PauseSignals &operator=(const PauseSignals &) = delete;

  // Every signal back as found; one that came meanwhile and was not yet
  // answered now takes its own course, with the terminal as found.
  ~PauseSignals() {
    disableRawMode();
    restoreActions();
    ::sigprocmask(SIG_SETMASK, &found_, nullptr);
  }

  [[nodiscard]] const sigset_t &waitMask() const { return waitMask_; }

  // Answers the signals the last wait let in. Returns true when the pause
  // is to take up its mode and show its prompt again.
  bool answerArrivals() {
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
      if (arrived[i] != 0) {
        endBy(endingSignals[i]);
      }
    }
    if (arrived[stopIndex] != 0) {
      arrived[stopIndex] = 0;
      stop();
    }
    if (arrived[continueIndex] != 0) {
      arrived[continueIndex] = 0;
      return true;
    }
    return false;
  }

private:
  void takeNoteOf(int signalNumber) const {
    struct sigaction note {};
    note.sa_handler = noteArrival;
    note.sa_mask = answered_;
    ::sigaction(signalNumber, &note, nullptr);
  }

  void restoreActions() {
    for (std::size_t i = 0; i < answeredSignals.size(); ++i) {
      if (sigismember(&answered_, answeredSignals[i]) == 1) {
        ::sigaction(answeredSignals[i], &previous_[i], nullptr);
      }
    }
  }

  // The run ends the way the signal says, with the terminal as found.
  void endBy(int signalNumber) {
    disableRawMode();
    restoreActions();
    ::raise(signalNumber); // held back by the mask until it is let go
    ::sigprocmask(SIG_SETMASK, &found_, nullptr);
    std::_Exit(EXIT_FAILURE); // only where the signal did not end the run
  }

  // Stopped with the terminal as found, as the shell expects it. The
  // continue that wakes the program is held back until the next wait,
  // which then takes the pause up again.
  void stop() {
    disableRawMode();
    ::sigaction(SIGTSTP, &previous_[stopIndex], nullptr);
    ::raise(SIGTSTP);
    sigset_t onlyStop;
    sigemptyset(&onlyStop);
    sigaddset(&onlyStop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &onlyStop, nullptr); // stops here until continued
    ::sigprocmask(SIG_BLOCK, &onlyStop, nullptr);
    // A process group that no shell looks after (started without job
    // control) is not stopped at all: then no continue comes, and the pause
    // goes on in its mode.
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    if (sigismember(&pending, SIGCONT) != 1) {
      applyRawMode();
    }
    takeNoteOf(SIGTSTP);
  }

  sigset_t found_{};
  sigset_t answered_{};
  sigset_t waitMask_{};
  std::array<struct sigaction, answeredSignals.size()> previous_{};
};

// After a stop: the prompt again, on a line of its own, since the shell has
// written to the terminal and the old prompt may have scrolled away; then
// the pause's mode again, since the shell may have put its own settings on
// the terminal. The prompt is written with the terminal as found.
void takeUpThePauseAgain() {
  disableRawMode();
  writeText("\n");
  writeText(pausePrompt);
  flushOutput();
  applyRawMode();
}

enum class KeyEnd { Taken, OutputLost };

// The time by which the next byte of a key must have come: bytes that
// belong together come at most KeySequence::continuationWaitMillis apart,
// each after the last, whatever the pause does meanwhile (a signal, a stop).
platform::MonotonicTime continuationDeadline() {
  return platform::monotonicNow() + std::chrono::milliseconds(KeySequence::continuationWaitMillis);
}

// Reads the rest of one key press from the terminal into the input, however
// many bytes it sends, and takes the key out of it. `started`: the key's
// first bytes were held already.
KeyEnd readKeyPress(KeySequence &key, bool started, PauseSignals &signals) {
  std::optional<platform::MonotonicTime> deadline;
  if (started) {
    deadline = continuationDeadline();
  }
  for (;;) {
    platform::InputEvent event = platform::InputEvent::TimedOut;
    // A byte at a time: what follows the key stays with the terminal, as
    // typed after the pause (the BSDs type it again in line mode, echoed
    // and edited, once the pause's mode is off).
    (void)input().readForKey([&](char *room, std::size_t size) -> std::size_t {
      const platform::InputRead got = platform::readStandardInputUntil(
          room, std::min<std::size_t>(size, 1), deadline, &signals.waitMask());
      event = got.event;
      return got.count;
    });
    switch (event) {
    case platform::InputEvent::Signal:
      if (signals.answerArrivals()) {
        takeUpThePauseAgain();
      }
      continue;
    case platform::InputEvent::TimedOut: // the key is complete as it stands
    case platform::InputEvent::Ended:    // no key is to come
      return KeyEnd::Taken;
    case platform::InputEvent::OutputLost:
      return KeyEnd::OutputLost;
    case platform::InputEvent::Bytes:
      break;
    }
    switch (takeHeldKey(input(), key)) {
    case HeldKey::Whole:
      return KeyEnd::Taken;
    case HeldKey::Unfinished:
      deadline = continuationDeadline();
      break;
    case HeldKey::None:
      break;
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
  KeySequence key;
  const HeldKey held = takeHeldKey(input(), key);
  bool outputLost = false;
  if (held != HeldKey::Whole) {
    // Blocked from before the terminal's mode is looked at: a signal at
    // any moment of the pause is answered in its wait.
    PauseSignals signals;
    if (enableRawMode()) {
      outputLost = readKeyPress(key, held == HeldKey::Unfinished, signals) == KeyEnd::OutputLost;
    }
    input().endKey();
  }
  writeText("\n");
  if (outputLost) {
    flushOutput(); // meets the lost output, which ends the run
  }
}

} // namespace console
