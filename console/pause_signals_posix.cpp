// SPDX-License-Identifier: MIT
// The pause's signals and the background (console/pause_signals_posix.hpp).

#include "console/pause_signals_posix.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdlib>

#include "console/pause_mode_posix.hpp"

namespace console {

namespace {

std::array<volatile std::sig_atomic_t, ANSWERED_SIGNALS.size()> arrived{};

void noteArrival(int signalNumber) {
  for (std::size_t i = 0; i < ANSWERED_SIGNALS.size(); ++i) {
    if (ANSWERED_SIGNALS[i].number == signalNumber) {
      arrived[i] = 1;
    }
  }
}

// Whether the shop's process group has been put in the background of its
// terminal (bg), where it must neither write to the terminal nor change it.
// Where the terminal tells no foreground group (not the shop's controlling
// terminal, or hung up) there is no background to keep out of.
bool inTheBackground() {
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  return foreground > 0 && foreground != ::getpgrp();
}

} // namespace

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
  ::sigprocmask(SIG_BLOCK, &answered_, nullptr);
  for (const AnsweredSignal &signal : ANSWERED_SIGNALS) {
    if (sigismember(&answered_, signal.number) == 1) {
      takeNoteOf(signal.number);
    }
  }
  waitMask_ = found_;
  sigdelset(&waitMask_, SIGCONT);
}

PauseSignals::~PauseSignals() {
  disablePauseMode();
  restoreActions();
  ::sigprocmask(SIG_SETMASK, &found_, nullptr);
}

bool PauseSignals::answerArrivals() {
  bool takeUpAgain = false;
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
      break;
    case Answer::Continue:
      arrived[i] = 0;
      takeUpAgain = true;
      break;
    }
  }
  return takeUpAgain;
}

// In the background (continued by bg, or by a kill -CONT after the shell
// took its terminal back) the pause writes nothing and changes nothing:
// it stops, as any job that needs its terminal, until it is continued in
// the foreground. Where SIGTTOU cannot stop it (ignored, or blocked and so
// held back, as the program found it; a process group that no shell looks
// after, on which the system drops the stop) it sleeps until a signal
// comes. Either way it answers the signals meanwhile, and never spins.
void PauseSignals::waitForTheForeground() {
  while (inTheBackground()) {
    ::raise(SIGTTOU);         // stops here; the continue is then held back
    ::sigsuspend(&waitMask_); // at once for a continue held back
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
  disablePauseMode();
  restoreActions();
  ::raise(signalNumber); // held back by the mask until it is let go
  ::sigprocmask(SIG_SETMASK, &found_, nullptr);
  std::_Exit(EXIT_FAILURE); // only where the signal did not end the run
}

// The continue that wakes the program is held back until the next wait,
// which then takes the pause up again.
void PauseSignals::stop(const struct sigaction &previous) {
  disablePauseMode();
  ::sigaction(SIGTSTP, &previous, nullptr);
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
    applyPauseMode();
  }
  takeNoteOf(SIGTSTP);
}

} // namespace console
