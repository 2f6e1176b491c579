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
// A pause acts for its whole job, as the system does for a job that needs
// its terminal: where it must wait for the foreground it stops its whole
// process group (SIGTTOU), so that the shell sees the job stopped and its fg
// continues it; where nothing can stop it, it looks again now and then.
//
// With sigaction, sigprocmask, sigpending, raise, kill and pselect's mask
// alone, all of them POSIX.1-2008: one code path for every POSIX system.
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

// Whether the terminal is the shop's job's: its foreground process group is
// the shop's own. Where the terminal tells no foreground group at all (not
// the shop's controlling terminal, or hung up) there is no background to
// keep out of.
bool inTheForeground();

// The pause's signals, for as long as the object lives.
class PauseSignals {
public:
  // Blocks and handles every answered signal that the program did not find
  // ignored or blocked (nohup, a job runner: such a signal stays as it is).
  // SIGCONT is always answered: continuing is not up to the program.
  // SIGTTIN is blocked too, unhandled, for the whole pause: a read of the
  // terminal from the background then fails at once (EIO), where the
  // terminal's own SIGTTIN would be dropped and the read tried again for
  // ever by a process that nothing stops.
  PauseSignals();
  PauseSignals(const PauseSignals &) = delete;
  PauseSignals &operator=(const PauseSignals &) = delete;
  // Every signal back as found; one that came meanwhile and was not yet
  // answered now takes its own course, with the pause's settings put back.
  ~PauseSignals();

  // The mask of the pause's one wait: the answered signals let in.
  [[nodiscard]] const sigset_t &waitMask() const { return waitMask_; }

  // Answers the signals the last wait let in, and those that came while a
  // stop it answered held the shop. Returns true when the pause is to take
  // up its mode and show its prompt again: it was continued (after a stop
  // it answered itself, or one it could not see).
  bool answerArrivals();

  // Returns once the shop's job is in the foreground of its terminal (at
  // once where it is), answering the signals meanwhile, writing and setting
  // nothing.
  void waitForTheForeground();

  // Whether a shell has had the terminal since the prompt was last drawn:
  // it has written its lines after it then (a stop it reports, fg).
  [[nodiscard]] bool shellTookTheTerminal() const { return shellTookTheTerminal_; }
  void promptDrawn() { shellTookTheTerminal_ = false; }

private:
  void takeNoteOf(int signalNumber) const;
  void restoreActions();
  void endBy(int signalNumber);
  void stop(const struct sigaction &previous);
  void takeInWhatCameMeanwhile() const;

  sigset_t found_{};
  sigset_t answered_{};
  sigset_t waitMask_{};
  std::array<struct sigaction, ANSWERED_SIGNALS.size()> previous_{};
  bool stopsForItsTerminal_ = false; // SIGTTOU stops it, as the program found it
  bool shellTookTheTerminal_ = false;
};

} // namespace console
