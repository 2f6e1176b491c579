// SPDX-License-Identifier: MIT
// The two screen commands on POSIX systems, done by the program itself:
// clearing with escape sequences, and the pause with a key from the
// terminal, in a mode of its own. They sit above console_io: they write their
// texts through it and flush it before the pause waits. The pause holds the
// terminal's mode, the signals it answers and its prompt; its key it decodes
// from the shop's input buffer, which it refills through the byte layer's
// one read beneath console_io (console/platform_posix.hpp), with a deadline and
// the pause's signals let in during the wait alone. What the key does not
// use stays in that buffer for the shop's next read.
//
// The signals are handled with sigaction, sigprocmask, sigpending, raise and
// pselect's mask alone, all of them POSIX.1-2008: one code path for every
// POSIX system.

#include <termios.h>
#include <unistd.h>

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
#include "console/platform_posix.hpp"
#include "console/screen_commands.hpp"

namespace console {

namespace {

constexpr std::string_view pausePrompt = "Press any key to continue . . . ";

// The pause's terminal mode changes four things: echo, line mode, and the
// minimum bytes and timeout of a read out of line mode. Whenever it ends
// (the key, an ending signal, a stop, the exit) it puts back just those
// four, as it found them, on top of the terminal's settings as they are
// then, read again: a setting changed meanwhile, from another terminal or
// at the shell while the shop was stopped (stty erase ^H), stays. Where the
// settings cannot be read then (the terminal hung up), nothing is written.
// The pause never writes while its mode is on, so a write that ends the
// program (SIGPIPE at its default action) leaves the terminal as found.
constexpr tcflag_t pauseFlags = ECHO | ICANON; // both off in the pause's mode
constexpr cc_t pauseMinimumBytes = 1;
constexpr cc_t pauseTimeout = 0;

struct FoundFour {
  tcflag_t flags = pauseFlags; // the ECHO and ICANON bits as found
  cc_t minimumBytes = pauseMinimumBytes;
  cc_t timeout = pauseTimeout;
};

FoundFour found;
bool rawModeOn = false;

void putPauseModeOn(termios &settings) {
  settings.c_lflag &= ~pauseFlags;
  settings.c_cc[VMIN] = pauseMinimumBytes;
  settings.c_cc[VTIME] = pauseTimeout;
}

void putFoundFourOn(termios &settings) {
  settings.c_lflag = (settings.c_lflag & ~pauseFlags) | found.flags;
  settings.c_cc[VMIN] = found.minimumBytes;
  settings.c_cc[VTIME] = found.timeout;
}

// Takes the four from the settings as the ones found. After a continue,
// one that still holds the pause's own value is the pause's leftover (a
// kill -STOP under a shell that leaves the terminal as its job left it):
// it keeps the value found before.
void takeFoundFour(const termios &settings, bool afterAContinue) {
  for (const tcflag_t flag : {tcflag_t{ECHO}, tcflag_t{ICANON}}) {
    if (!afterAContinue || (settings.c_lflag & flag) != 0) {
      found.flags = (found.flags & ~flag) | (settings.c_lflag & flag);
    }
  }
  if (!afterAContinue || settings.c_cc[VMIN] != pauseMinimumBytes) {
    found.minimumBytes = settings.c_cc[VMIN];
  }
  if (!afterAContinue || settings.c_cc[VTIME] != pauseTimeout) {
    found.timeout = settings.c_cc[VTIME];
  }
}

void disableRawMode() {
  if (rawModeOn) {
    rawModeOn = false;
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
      putFoundFourOn(settings);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
  }
}

// The pause's mode, once off, again on top of the terminal's settings as
// they are now.
void applyRawMode() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
    putPauseModeOn(settings);
    rawModeOn = ::tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
  }
}

// After a continue, the terminal's settings as they are now are the ones
// found, but for the pause's leftovers.
void takeTheSettingsFoundNow() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
    takeFoundFour(settings, true);
  }
}

// Echo and line mode off, so one key arrives at once and is not shown.
// Signals stay on: Ctrl-C still interrupts. TCSANOW keeps what was already
// typed, so a key pressed just before the pause still counts.
bool enableRawMode() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) == -1) {
    return false;
  }
  static const bool restoreAtExit = std::atexit(disableRawMode) == 0;
  (void)restoreAtExit;
  takeFoundFour(settings, false);
  putPauseModeOn(settings);
  rawModeOn = ::tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
  return rawModeOn;
}

// Whether the shop's process group has been put in the background of its
// terminal (bg), where it must neither write to the terminal nor change it.
// Where the terminal tells no foreground group (not the shop's controlling
// terminal, or hung up) there is no background to keep out of.
bool inTheBackground() {
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  return foreground > 0 && foreground != ::getpgrp();
}

// The signals a pause answers, only while it runs. For the whole pause they
// are blocked, and let in only inside its one wait; their handlers only
// note which came, and the pause answers it in its own code. So no signal
// can come between two steps of the pause (between a change of the
// terminal's mode and the note of it), and nothing is done in a handler.
// Outside a pause the pause's settings are as found, and every signal takes its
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
  // answered now takes its own course, with the pause's settings put back.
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

  // In the background (continued by bg, or by a kill -CONT after the shell
  // took its terminal back) the pause writes nothing and changes nothing:
  // it stops, as any job that needs its terminal, until it is continued in
  // the foreground. Where SIGTTOU cannot stop it (ignored, or blocked and so
  // held back, as the program found it; a process group that no shell looks
  // after, on which the system drops the stop) it sleeps until a signal
  // comes. Either way it answers the signals meanwhile, and never spins.
  void waitForTheForeground() {
    while (inTheBackground()) {
      ::raise(SIGTTOU);         // stops here; the continue is then held back
      ::sigsuspend(&waitMask_); // at once for a continue held back
      answerArrivals();
    }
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

  // The run ends the way the signal says, with the pause's settings put back.
  void endBy(int signalNumber) {
    disableRawMode();
    restoreActions();
    ::raise(signalNumber); // held back by the mask until it is let go
    ::sigprocmask(SIG_SETMASK, &found_, nullptr);
    std::_Exit(EXIT_FAILURE); // only where the signal did not end the run
  }

  // Stopped with the pause's settings put back, as the shell expects. The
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
    if (sigismember(&pending, SIGCONT) != 1 && !inTheBackground()) {
      applyRawMode();
    }
    takeNoteOf(SIGTSTP);
  }

  sigset_t found_{};
  sigset_t answered_{};
  sigset_t waitMask_{};
  std::array<struct sigaction, answeredSignals.size()> previous_{};
};

// Where TERM is unset, empty or "dumb" (editors' shell buffers, some job
// runners), the terminal understands no control sequence at all; every other
// terminal in use understands cursor home and erase display. The usual rule
// of terminal tools, without loading a terminal database. Decided once, at
// the first screen written to a terminal.
bool controlSequencesOnOutput() {
  if (!outputIsTerminal()) {
    return false;
  }
  static const bool taken = [] {
    const char *type = std::getenv("TERM");
    return type != nullptr && *type != '\0' && std::string_view(type) != "dumb";
  }();
  return taken;
}

// After a continue, once in the foreground: the settings found now, so
// that a change made while the shop was stopped stays; the prompt drawn
// again in place, with the pause's settings put back, since the shell may have
// written over it (a carriage return and an erase of the line, with no line
// feed: a continue with no stop, or after a kill -STOP that the pause could
// not see coming, leaves the cursor after the prompt, a shell's fg at the
// start of a line of its own); then the pause's mode again, on top of
// whatever settings the shell put on the terminal.
void takeUpThePauseAgain(PauseSignals &signals) {
  signals.waitForTheForeground();
  takeTheSettingsFoundNow();
  disableRawMode();
  writeText("\r");
  if (controlSequencesOnOutput()) {
    writeText("\x1b[K"); // erase to the end of the line
  }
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
KeyEnd readKeyPress(KeyFromInput &key, bool started, PauseSignals &signals) {
  std::optional<platform::MonotonicTime> deadline;
  if (started) {
    deadline = continuationDeadline();
  }
  for (;;) {
    // A byte at a time: what follows the key stays with the terminal, as
    // typed after the pause (the BSDs type it again in line mode, echoed
    // and edited, once the pause's mode is off).
    char byte = 0;
    const platform::InputRead got =
        platform::readStandardInputUntil(&byte, 1, deadline, &signals.waitMask());
    switch (got.event) {
    case platform::InputEvent::Signal:
      if (signals.answerArrivals()) {
        takeUpThePauseAgain(signals);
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
    (void)key.append({&byte, got.count});
    switch (key.takeHeld()) {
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

} // namespace

void clearScreen() {
  if (!outputIsTerminal()) {
    writeText("\f"); // what separates the screens of a transcript
    return;
  }
  // A dumb terminal gets each screen after the last.
  if (controlSequencesOnOutput()) {
    writeText("\x1b[H\x1b[2J"); // cursor home, erase the display
  }
}

void pauseForKey() {
  if (!inputIsTerminal()) {
    return; // no key can be pressed
  }
  writeText(pausePrompt);
  flushOutput();
  KeyFromInput key(input());
  const HeldKey held = key.takeHeld();
  bool outputLost = false;
  if (held != HeldKey::Whole) {
    // Blocked from before the terminal's mode is looked at: a signal at
    // any moment of the pause is answered in its wait.
    PauseSignals signals;
    if (enableRawMode()) {
      outputLost = readKeyPress(key, held == HeldKey::Unfinished, signals) == KeyEnd::OutputLost;
    }
  }
  writeText("\n");
  if (outputLost) {
    flushOutput(); // meets the lost output, which ends the run
  }
}

} // namespace console
