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
// The signals are handled with sigaction, sigprocmask, sigpending, raise,
// kill and pselect's mask alone, all of them POSIX.1-2008, and the
// terminal's width is asked with TIOCGWINSZ, which every POSIX system in use
// has: one code path for every POSIX system.

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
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

// Whether the terminal is the shop's job's: its foreground process group is
// the shop's own. The terminal tells a group's number as the shop's PID
// namespace sees it, and 0 for one outside it, which is another job's: not
// ours (a shell outside a container holds the terminal). But where the
// shop's own group is outside its namespace too (it is the first process of
// a PID namespace that a shell outside started: unshare -pf under bash),
// both numbers are 0 and tell nothing: then the terminal itself tells,
// refusing a read to a group in the background. Where the terminal tells no
// foreground group at all (not the shop's controlling terminal, or hung up)
// there is no background to keep out of.
bool inTheForeground() {
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  if (foreground == -1) {
    return true;
  }
  const pid_t ours = ::getpgrp();
  if (foreground == 0 && ours == 0) {
    return !platform::standardInputReadRefused();
  }
  return foreground != 0 && foreground == ours;
}

// The first process of a PID namespace (a container's only process, or
// unshare -pf's child) is never stopped by a signal of its own or its
// terminal's: nothing the pause sends or answers can stop it.
bool nothingStopsThisProcess() { return ::getpid() == 1; }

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

// From the background nothing is put back: the terminal is another job's,
// in the settings its shell gave it.
void disableRawMode() {
  if (rawModeOn && inTheForeground()) {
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
// found, but for the pause's leftovers. Returns whether the terminal still
// held the pause's mode (no shell put its own settings on it meanwhile).
bool takeTheSettingsFoundNow() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
    takeFoundFour(settings, true);
    return (settings.c_lflag & pauseFlags) == 0;
  }
  return false;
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

// How often a pause that nothing can stop looks whether its job is in the
// foreground again: soon enough to be there when the user is, and rarely
// enough to cost no processor time that can be measured.
constexpr auto foregroundLookEvery = std::chrono::milliseconds(200);

class PauseSignals {
public:
  // Blocks and handles every answered signal that the program did not find
  // ignored or blocked (nohup, a job runner: such a signal stays as it is).
  // SIGCONT is always answered: continuing is not up to the program.
  // SIGTTIN is blocked too, unhandled, for the whole pause: a read of the
  // terminal from the background then fails at once (EIO), where the
  // terminal's own SIGTTIN would be dropped and the read tried again for
  // ever by a process that nothing stops.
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
    sigset_t blocked = answered_;
    sigaddset(&blocked, SIGTTIN);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    for (const int signalNumber : answeredSignals) {
      if (sigismember(&answered_, signalNumber) == 1) {
        takeNoteOf(signalNumber);
      }
    }
    waitMask_ = found_;
    sigdelset(&waitMask_, SIGCONT);
    struct sigaction ttou {};
    ::sigaction(SIGTTOU, nullptr, &ttou);
    stopsForItsTerminal_ = ttou.sa_handler == SIG_DFL && sigismember(&found_, SIGTTOU) == 0 &&
                           !nothingStopsThisProcess();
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

  // Answers the signals the last wait let in, and those that came while a
  // stop it answered held the shop. Returns true when the pause is to take
  // up its mode and show its prompt again: it was continued (after a stop
  // it answered itself, or one it could not see).
  bool answerArrivals() {
    bool continued = false;
    for (bool again = true; again;) {
      again = false;
      for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        if (arrived[i] != 0) {
          endBy(endingSignals[i]);
        }
      }
      if (arrived[stopIndex] != 0) {
        arrived[stopIndex] = 0;
        stop();
        again = true;
      }
      if (arrived[continueIndex] != 0) {
        arrived[continueIndex] = 0;
        continued = true;
      }
    }
    return continued;
  }

  // Until its job is in the foreground (continued by bg, or by a kill -CONT
  // after the shell took its terminal back, or a pause that begins there)
  // the pause writes nothing and changes nothing: it stops for its terminal
  // as the system stops a job that needs it, the whole process group with
  // SIGTTOU, so that the shell sees the job stopped (a pipeline's other
  // processes stop too) and its fg continues it. Where nothing stops it
  // (SIGTTOU ignored or blocked as the program found it, the first process
  // of a PID namespace, a process group that no shell looks after, on which
  // the system drops the stop), it looks again every foregroundLookEvery or
  // at the next signal, so that it is back as soon as its job is in the
  // foreground, continued or not (bash's fg continues no job it counts as
  // running). Either way it answers the signals meanwhile, and never spins.
  void waitForTheForeground() {
    bool stopDropped = false;
    while (!inTheForeground()) {
      shellTookTheTerminal_ = true;
      if (stopsForItsTerminal_ && !stopDropped) {
        ::kill(0, SIGTTOU); // stops here; the continue is then held back
        stopDropped = !continueHeldBack();
      }
      // At once for a continue held back.
      (void)platform::sleepUnlessASignal(foregroundLookEvery, &waitMask_);
      answerArrivals();
    }
  }

  // Whether a shell has had the terminal since the prompt was last drawn:
  // it has written its lines after it then (a stop it reports, fg).
  [[nodiscard]] bool shellTookTheTerminal() const { return shellTookTheTerminal_; }
  void promptDrawn() { shellTookTheTerminal_ = false; }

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

  static bool continueHeldBack() {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    return sigismember(&pending, SIGCONT) == 1;
  }

  // What came while the shop was stopped (the continue, and whatever came
  // with it: a hangup's SIGHUP) is noted now, so that a stop and its
  // continue are answered together, once, and an ending first.
  void takeInWhatCameMeanwhile() const {
    sigset_t pauseMask;
    ::sigprocmask(SIG_SETMASK, &waitMask_, &pauseMask); // the notes are taken here
    ::sigprocmask(SIG_SETMASK, &pauseMask, nullptr);
  }

  // Stopped with the pause's settings put back, as the shell expects. The
  // first process of a PID namespace cannot be stopped so: its pause keeps
  // its mode and goes on waiting.
  void stop() {
    if (nothingStopsThisProcess()) {
      return;
    }
    disableRawMode();
    ::sigaction(SIGTSTP, &previous_[stopIndex], nullptr);
    ::raise(SIGTSTP);
    sigset_t onlyStop;
    sigemptyset(&onlyStop);
    sigaddset(&onlyStop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &onlyStop, nullptr); // stops here until continued
    ::sigprocmask(SIG_BLOCK, &onlyStop, nullptr);
    takeNoteOf(SIGTSTP);
    if (continueHeldBack()) {
      shellTookTheTerminal_ = true;
      takeInWhatCameMeanwhile();
    } else if (inTheForeground()) {
      // A process group that no shell looks after (started without job
      // control) is not stopped at all: no continue comes, and the pause
      // goes on in its mode.
      applyRawMode();
    }
  }

  sigset_t found_{};
  sigset_t answered_{};
  sigset_t waitMask_{};
  std::array<struct sigaction, answeredSignals.size()> previous_{};
  bool stopsForItsTerminal_ = false;
  bool shellTookTheTerminal_ = false;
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

// Where the screens go to a regular file nobody watches it being written: a
// prompt drawn again there would only stand twice in it for its reader.
bool outputIsARegularFile() {
  struct stat status {};
  return ::fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}

// The rows of the terminal the prompt takes, from the start of a line (each
// screen's text before a pause ends with a line break): 1 where the width
// is not known.
std::size_t rowsOfThePrompt() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return 1;
  }
  return (pausePrompt.size() + size.ws_col - 1) / size.ws_col;
}

// The prompt drawn again in place, the cursor being after the prompt (a
// continue with no stop, or after a kill -STOP that no shell reported),
// or at the start of a line of a shell's own (fg): a carriage return, an
// erase of the line (of every row of a wrapped prompt, where the cursor is
// still after it), where the terminal takes control sequences, and the
// prompt, with no line feed.
void drawThePromptAgain(bool cursorAfterThePrompt) {
  if (outputIsARegularFile()) {
    return;
  }
  writeText("\r");
  if (controlSequencesOnOutput()) {
    const std::size_t rowsAbove = cursorAfterThePrompt ? rowsOfThePrompt() - 1 : 0;
    if (rowsAbove == 0) {
      writeText("\x1b[K"); // erase to the end of the line
    } else {
      writeText("\x1b[");
      writeCount(static_cast<std::uint32_t>(rowsAbove));
      writeText("A\x1b[J"); // up to the prompt's first row, erase below
    }
  }
  writeText(pausePrompt);
  flushOutput();
}

// After a continue, once in the foreground: the settings found now, so
// that a change made while the shop was stopped stays; the prompt drawn
// again in place, with the pause's settings put back, since the shell may
// have written over it; then the pause's mode again, on top of whatever
// settings the shell put on the terminal.
void takeUpThePauseAgain(PauseSignals &signals) {
  signals.waitForTheForeground();
  const bool stillInThePausesMode = takeTheSettingsFoundNow();
  disableRawMode();
  drawThePromptAgain(stillInThePausesMode && !signals.shellTookTheTerminal());
  signals.promptDrawn();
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
        takeUpThePauseAgain(signals);
      }
      continue;
    case platform::InputEvent::Refused:
      // A shell took the terminal while the pause waited, and nothing
      // stopped the shop (the first process of a PID namespace).
      if (!inTheForeground()) {
        takeUpThePauseAgain(signals);
        continue;
      }
      return KeyEnd::Taken;              // the terminal has gone: no key is to come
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

void writeThePrompt() {
  writeText(pausePrompt);
  flushOutput();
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

// A pause never begins in the background: the screen's text before it is
// any job's output, but the prompt, the settings it takes as found and its
// mode wait for the foreground, where the settings are the ones the shell
// gives its job there.
void pauseForKey() {
  if (!inputIsTerminal()) {
    return; // no key can be pressed
  }
  KeySequence key;
  const HeldKey held = takeHeldKey(input(), key);
  if (held == HeldKey::Whole) {
    // Its key was typed ahead: nothing waits, and the prompt is output as
    // any other.
    writeText(pausePrompt);
    flushOutput();
    writeText("\n");
    return;
  }
  // The prompt goes with the screen's text, in one write, where the job is
  // in the foreground: with the signals as found, so that the write is
  // stopped as any other.
  const bool promptWithTheScreen = inTheForeground();
  if (promptWithTheScreen) {
    writeText(pausePrompt);
  }
  flushOutput();
  bool outputLost = false;
  {
    // Blocked from before the terminal's mode is looked at: a signal at
    // any moment of the pause is answered in its wait.
    PauseSignals signals;
    signals.waitForTheForeground();
    if (!promptWithTheScreen) {
      writeThePrompt();
    } else if (signals.shellTookTheTerminal()) {
      // The job went to the background as the write went out (a stop in
      // it, then bg): the shell has written its lines after it.
      drawThePromptAgain(false);
    }
    signals.promptDrawn();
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
