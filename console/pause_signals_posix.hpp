// SPDX-License-Identifier: MIT
#pragma once

#include <csignal>

#include <array>

// The signals a pause answers, and the background it keeps out of. They are
// answered only while a pause runs: for the whole pause they are blocked, and
// let in only inside its one wait; their handlers only note which came, and
// the pause answers it in its own code. So no signal can come between two
// steps of the pause (between a change of the terminal's mode and the note of
// it), and nothing is done in a handler. Outside a pause the terminal's
// settings are as found, and every signal takes its course as the program
// found it.
//
// With sigaction, sigprocmask, sigpending, sigsuspend, raise and pselect's
// mask alone, all of them POSIX.1-2008: one code path for every POSIX system.
namespace console {

// What a pause does when a signal comes.
enum class Answer {
  End,      // the run ends the way the signal says, with the pause's settings put back
  Stop,     // stopped with the pause's settings put back, as the shell expects
  Continue, // the pause takes up its mode and shows its prompt again
};

struct AnsweredSignal {
  int number;
  Answer answer;
};

// In the order they are answered, when several came in one wait.
inline constexpr std::array ANSWERED_SIGNALS{
    AnsweredSignal{SIGINT, Answer::End},   AnsweredSignal{SIGQUIT, Answer::End},
    AnsweredSignal{SIGTERM, Answer::End},  AnsweredSignal{SIGHUP, Answer::End},
    AnsweredSignal{SIGTSTP, Answer::Stop}, AnsweredSignal{SIGCONT, Answer::Continue},
};

// The pause's signals, for as long as the object lives.
class PauseSignals {
public:
  // Blocks and handles every answered signal that the program did not find
  // ignored or blocked (nohup, a job runner: such a signal stays as it is).
  // SIGCONT is always answered: continuing is not up to the program.
  PauseSignals();
  PauseSignals(const PauseSignals &) = delete;
  PauseSignals &operator=(const PauseSignals &) = delete;
  // Every signal back as found; one that came meanwhile and was not yet
  // answered now takes its own course, with the pause's settings put back.
  ~PauseSignals();

  // The mask of the pause's one wait: the answered signals let in.
  [[nodiscard]] const sigset_t &waitMask() const { return waitMask_; }

  // Answers the signals the last wait let in. Returns true when the pause
  // is to take up its mode and show its prompt again.
  bool answerArrivals();

  // Returns once the shop is in the foreground of its terminal (at once
  // where it is), answering the signals meanwhile.
  void waitForTheForeground();

private:
  void takeNoteOf(int signalNumber) const;
  void restoreActions();
  void endBy(int signalNumber);
  void stop(const struct sigaction &previous);

  sigset_t found_{};
  sigset_t answered_{};
  sigset_t waitMask_{};
  std::array<struct sigaction, ANSWERED_SIGNALS.size()> previous_{};
};

} // namespace console
