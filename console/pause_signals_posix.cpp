// SPDX-License-Identifier: MIT
// The pause's signals and the background (console/pause_signals_posix.hpp).

#include "console/pause_signals_posix.hpp"

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>

#include "console/pause_mode_posix.hpp"
#include "console/platform_posix.hpp"

namespace console {

namespace {

// How often a pause that nothing can stop looks whether its job is in the
// foreground again: soon enough to be there when the user is, and rarely
// enough to cost no processor time that can be measured.
constexpr auto FOREGROUND_LOOK_EVERY = std::chrono::milliseconds(200);

std::array<volatile std::sig_atomic_t, ANSWERED_SIGNALS.size()> arrived{};

void noteArrival(int signalNumber) {
  for (std::size_t i = 0; i < ANSWERED_SIGNALS.size(); ++i) {
    if (ANSWERED_SIGNALS[i].number == signalNumber) {
      arrived[i] = 1;
    }
  }
}

// The first process of a PID namespace (a container's only process, or
// unshare -pf's child) is never stopped by a signal of its own or its
// terminal's: nothing the pause sends or answers can stop it.
bool nothingStopsThisProcess() { return ::getpid() == 1; }

// From the background nothing is put back: the terminal is another job's,
// in the settings its shell gave it.
void putBackTheFoundSettingsInTheForeground() {
  if (inTheForeground()) {
    disablePauseMode();
  }
}

bool continueHeldBack() {
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  return sigismember(&pending, SIGCONT) == 1;
}

} // namespace

// The terminal tells a group's number as the shop's PID namespace sees it,
// and 0 for one outside it, which is another job's: not ours (a shell
// outside a container holds the terminal). But where the shop's own group is
// outside its namespace too (it is the first process of a PID namespace that
// a shell outside started: unshare -pf under bash), both numbers are 0 and
// tell nothing: then the terminal itself tells, refusing a read to a group
// in the background.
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

PauseSignals::PauseSignals() {
  sigemptyset(&answered_);
  ::sigprocmask(SIG_SETMASK, nullptr, &found_);
  for (std::size_t i = 0; i < ANSWERED_SIGNALS.size(); ++i) {
    const int signalNumber = ANSWERED_SIGNALS[i].number;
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
  for (const AnsweredSignal &signal : ANSWERED_SIGNALS) {
    if (sigismember(&answered_, signal.number) == 1) {
      takeNoteOf(signal.number);
    }
  }
  waitMask_ = found_;
  sigdelset(&waitMask_, SIGCONT);
  struct sigaction ttou {};
  ::sigaction(SIGTTOU, nullptr, &ttou);
  stopsForItsTerminal_ = ttou.sa_handler == SIG_DFL && sigismember(&found_, SIGTTOU) == 0 &&
                         !nothingStopsThisProcess();
}

PauseSignals::~PauseSignals() {
  putBackTheFoundSettingsInTheForeground();
  restoreActions();
  ::sigprocmask(SIG_SETMASK, &found_, nullptr);
}

bool PauseSignals::answerArrivals() {
  bool takeUpAgain = false;
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < ANSWERED_SIGNALS.size(); ++i) {
      if (arrived[i] == 0) {
        continue;
      }
      switch (ANSWERED_SIGNALS[i].answer) {
      case Answer::End:
        endBy(ANSWERED_SIGNALS[i].number);
        break;
      case Answer::Stop:
        arrived[i] = 0;
        stop(previous_[i]);
        again = true; // what came while stopped
        break;
      case Answer::Continue:
        arrived[i] = 0;
        takeUpAgain = true;
        break;
      }
    }
  }
  return takeUpAgain;
}

// Until its job is in the foreground (continued by bg, or by a kill -CONT
// after the shell took its terminal back, or a pause that comes there) the
// pause writes nothing and changes nothing: it stops for its terminal as the
// system stops a job that needs it, the whole process group with SIGTTOU,
// so that the shell sees the job stopped (a pipeline's other processes stop
// too) and its fg continues it. Where nothing stops it (SIGTTOU ignored or
// blocked as the program found it, the first process of a PID namespace, a
// process group that no shell looks after, on which the system drops the
// stop), it looks again every FOREGROUND_LOOK_EVERY or at the next signal,
// so that it is back as soon as its job is in the foreground, continued or
// not (bash's fg continues no job it counts as running). Either way it
// answers the signals meanwhile, and never spins.
void PauseSignals::waitForTheForeground() {
  bool stopDropped = false;
  while (!inTheForeground()) {
    shellTookTheTerminal_ = true;
    if (stopsForItsTerminal_ && !stopDropped) {
      ::kill(0, SIGTTOU); // stops here; the continue is then held back
      stopDropped = !continueHeldBack();
    }
    // At once for a continue held back.
    platform::sleepUnlessASignal(FOREGROUND_LOOK_EVERY, &waitMask_);
    answerArrivals();
  }
}

void PauseSignals::takeNoteOf(int signalNumber) const {
  struct sigaction note {};
  note.sa_handler = noteArrival;
  note.sa_mask = answered_;
  ::sigaction(signalNumber, &note, nullptr);
}

void PauseSignals::restoreActions() {
  for (std::size_t i = 0; i < ANSWERED_SIGNALS.size(); ++i) {
    if (sigismember(&answered_, ANSWERED_SIGNALS[i].number) == 1) {
      ::sigaction(ANSWERED_SIGNALS[i].number, &previous_[i], nullptr);
    }
  }
}

void PauseSignals::endBy(int signalNumber) {
  putBackTheFoundSettingsInTheForeground();
  restoreActions();
  ::raise(signalNumber); // held back by the mask until it is let go
  ::sigprocmask(SIG_SETMASK, &found_, nullptr);
  std::_Exit(EXIT_FAILURE); // only where the signal did not end the run
}

// What came while the shop was stopped (the continue, and whatever came
// with it: a hangup's SIGHUP) is noted now, so that a stop and its continue
// are answered together, once, and an ending first.
void PauseSignals::takeInWhatCameMeanwhile() const {
  sigset_t pauseMask;
  ::sigprocmask(SIG_SETMASK, &waitMask_, &pauseMask); // the notes are taken here
  ::sigprocmask(SIG_SETMASK, &pauseMask, nullptr);
}

// The first process of a PID namespace cannot be stopped so: its pause
// keeps its mode and goes on waiting.
void PauseSignals::stop(const struct sigaction &previous) {
  if (nothingStopsThisProcess()) {
    return;
  }
  putBackTheFoundSettingsInTheForeground();
  ::sigaction(SIGTSTP, &previous, nullptr);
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
    // control) is not stopped at all: no continue comes, and the pause goes
    // on in its mode.
    applyPauseMode();
  }
}

} // namespace console
