// SPDX-License-Identifier: MIT
// usage: torqway-job-shell [--like=dash|--like=bash] [--commands=FD]
//                          [--unset=NAME]... [--set=NAME=VALUE]...
//                          -- PROGRAM [ARGUMENT...] [| PROGRAM [ARGUMENT...]]...
//
// A small job-control shell, as the terminal tests run the shop below one
// (tests/support/shop_child.hpp starts it on the terminal, as its session
// leader; tests/support/job_shell.hpp holds the words they share). It runs
// one job: the programs given, each in the process group of the first, each
// one's standard output piped into the next one's standard input, as
// `torqway-shop | tee log`, with the terminal given to the job. The job's
// processes start with the signal states and the environment this shell was
// started with, but for the variables unset and set here: the shell keeps
// its own, so that a library preloaded into the shop is not loaded into the
// shell.
//
// When the job has stopped (its first process stopped, and none of the
// others runs on), the shell says so on its standard error, as shells report
// a job stopped once all of it is. It reads commands, one a line, from descriptor FD: bg and fg.
// Once every process of the job has ended, the shell ends as the first one
// ended: with its status, or by its signal. Where bash and dash differ, it
// does as the one named does (dash where none is).

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/job_shell.hpp"

extern char **environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace {

namespace jobshell = testsupport::jobshell;
using jobshell::Like;

constexpr int usageError = 125;
constexpr int cannotRun = 126;
constexpr int cannotStart = 127;

struct Settings {
  Like like = Like::Dash;
  int commands = -1;
  std::vector<std::string> unset;
  std::vector<std::string> set;
  std::vector<std::vector<char *>> programs; // each null-ended, as exec takes it
};

void say(std::string_view text) {
  const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
  (void)written; // nothing can be done if standard error fails
}

std::optional<Settings> settingsFrom(int argc, char **argv) {
  Settings settings;
  int at = 1;
  for (; at < argc; ++at) {
    const std::string_view word = argv[at];
    if (word == jobshell::programsFollow) {
      ++at;
      break;
    }
    if (word == jobshell::likeDash) {
      settings.like = Like::Dash;
    } else if (word == jobshell::likeBash) {
      settings.like = Like::Bash;
    } else if (word.starts_with(jobshell::commandsFrom)) {
      settings.commands = std::atoi(argv[at] + jobshell::commandsFrom.size());
    } else if (word.starts_with(jobshell::unsetOption)) {
      settings.unset.emplace_back(word.substr(jobshell::unsetOption.size()));
    } else if (word.starts_with(jobshell::setOption) &&
               word.find('=', jobshell::setOption.size()) != std::string_view::npos) {
      settings.set.emplace_back(word.substr(jobshell::setOption.size()));
    } else {
      return std::nullopt;
    }
  }
  settings.programs.emplace_back();
  for (; at < argc; ++at) {
    if (std::string_view(argv[at]) == jobshell::pipe) {
      settings.programs.back().push_back(nullptr);
      settings.programs.emplace_back();
    } else {
      settings.programs.back().push_back(argv[at]);
    }
  }
  settings.programs.back().push_back(nullptr);
  const bool eachNamesAProgram = std::ranges::all_of(
      settings.programs, [](const std::vector<char *> &program) { return program.size() > 1; });
  if (!eachNamesAProgram) {
    return std::nullopt;
  }
  return settings;
}

// The signals whose handling the shell changes for itself, and how it found
// them: the job's processes get them back as they were.
constexpr std::array shellsOwnSignals{SIGINT, SIGQUIT, SIGTSTP, SIGTTOU, SIGCHLD};
std::array<struct sigaction, shellsOwnSignals.size()> signalsFound{};
sigset_t maskFound;

void noteChildChange(int /*signal*/) {}

enum class State { Running, Stopped, Ended };

struct Process {
  pid_t pid = -1;
  State state = State::Running;
  int status = 0;
};

struct Job {
  std::vector<Process> processes;
  pid_t group = -1;
  // Bash's note of the terminal's settings at fg, put back once the job
  // no longer runs.
  std::optional<termios> settingsAtFg;
};

[[noreturn]] void becomeProcess(const Settings &settings, std::size_t index, pid_t group,
                                int terminal, int input, int output,
                                const std::vector<char *> &environment) {
  ::setpgid(0, group);
  if (index == 0) {
    // The job's first process takes the terminal itself, so that it has it
    // before it runs, whenever the shell gets to giving it; from the
    // background, taking it would otherwise stop it by SIGTTOU.
    ::tcsetpgrp(terminal, ::getpid());
  }
  for (std::size_t at = 0; at < shellsOwnSignals.size(); ++at) {
    ::sigaction(shellsOwnSignals.at(at), &signalsFound.at(at), nullptr);
  }
  // A signal ignored as found stays ignored across an exec by itself; it is
  // asked for again because a user-mode emulator (qemu-user, under which the
  // cross builds' tests run) keeps an "ignored" it inherited only in a table
  // of its own, and loses it at the next exec unless the program asks.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    struct sigaction found {};
    if (::sigaction(signalNumber, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) {
      ::signal(signalNumber, SIG_IGN);
    }
  }
  ::sigprocmask(SIG_SETMASK, &maskFound, nullptr);
  if (input >= 0) {
    ::dup2(input, STDIN_FILENO);
    ::close(input);
  }
  if (output >= 0) {
    ::dup2(output, STDOUT_FILENO);
    ::close(output);
  }
  char *const *arguments = settings.programs.at(index).data();
  ::execve(arguments[0], arguments, environment.data());
  say("torqway-job-shell: cannot start ");
  say(arguments[0]);
  say("\n");
  ::_exit(cannotStart);
}

// Starts the job's processes, each one's output piped into the next one's
// input; every descriptor of the pipes closes on exec or is moved into place.
bool startJob(const Settings &settings, int terminal, Job &job) {
  std::vector<std::string> environmentWords =
      jobshell::environmentChanged(settings.unset, settings.set);
  std::vector<char *> environment;
  environment.reserve(environmentWords.size() + 1);
  for (std::string &word : environmentWords) {
    environment.push_back(word.data());
  }
  environment.push_back(nullptr);
  int input = -1;
  for (std::size_t index = 0; index < settings.programs.size(); ++index) {
    std::array<int, 2> ends{-1, -1};
    const bool last = index + 1 == settings.programs.size();
    if (!last && ::pipe2(ends.data(), O_CLOEXEC) != 0) {
      return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      return false;
    }
    if (pid == 0) {
      becomeProcess(settings, index, index == 0 ? 0 : job.group, terminal, input, ends[1],
                    environment);
    }
    if (index == 0) {
      job.group = pid;
    }
    ::setpgid(pid, job.group); // in both, so that neither runs on before it holds
    job.processes.push_back({pid, State::Running, 0});
    if (input >= 0) {
      ::close(input);
    }
    if (ends[1] >= 0) {
      ::close(ends[1]);
    }
    input = ends[0];
  }
  ::tcsetpgrp(terminal, job.group);
  return true;
}

// Takes note of every change of the job's processes that the system
// reports; whether the first one has stopped.
bool noteChanges(Job &job) {
  bool firstStopped = false;
  for (;;) {
    int status = 0;
    const pid_t changed = ::waitpid(-job.group, &status, WUNTRACED | WCONTINUED | WNOHANG);
    if (changed <= 0) {
      return firstStopped;
    }
    const auto process = std::ranges::find(job.processes, changed, &Process::pid);
    if (process == job.processes.end()) {
      continue;
    }
    if (WIFSTOPPED(status)) {
      process->state = State::Stopped;
      firstStopped = firstStopped || process == job.processes.begin();
    } else if (WIFCONTINUED(status)) {
      process->state = State::Running;
    } else {
      process->state = State::Ended;
      process->status = status;
    }
  }
}

bool anyRunning(const Job &job) {
  return std::ranges::any_of(
      job.processes, [](const Process &process) { return process.state == State::Running; });
}

// Whether the job's stop is to be reported now: its first process has
// stopped (`pending`: since the last report) and none of the others runs on.
bool stopReportDue(const Job &job, bool &pending) {
  if (!pending || job.processes.front().state != State::Stopped || anyRunning(job)) {
    return false;
  }
  pending = false;
  return true;
}

bool ended(const Job &job) {
  return std::ranges::all_of(job.processes,
                             [](const Process &process) { return process.state == State::Ended; });
}

void continueJob(const Settings &settings, int terminal, Job &job, bool inTheForeground) {
  if (inTheForeground && settings.like == Like::Bash) {
    termios settingsNow{};
    if (::tcgetattr(terminal, &settingsNow) == 0) {
      job.settingsAtFg = settingsNow;
    }
  }
  ::tcsetpgrp(terminal, inTheForeground ? job.group : ::getpgrp());
  if (settings.like == Like::Dash || !anyRunning(job)) {
    ::kill(-job.group, SIGCONT);
    // Running from now on, as a shell marks a job it continues, before the
    // system's report of it comes.
    for (Process &process : job.processes) {
      if (process.state == State::Stopped) {
        process.state = State::Running;
      }
    }
  }
}

// Reads what has come of the commands; false once they have ended.
bool readCommands(const Settings &settings, int terminal, Job &job, std::string &pending) {
  std::array<char, 256> block{};
  const ssize_t got = ::read(settings.commands, block.data(), block.size());
  if (got < 0 && errno == EINTR) {
    return true;
  }
  if (got <= 0) {
    return false;
  }
  pending.append(block.data(), static_cast<std::size_t>(got));
  for (std::size_t end = 0; (end = pending.find('\n')) != std::string::npos;
       pending.erase(0, end + 1)) {
    const std::string_view command = std::string_view(pending).substr(0, end + 1);
    if (command == jobshell::background || command == jobshell::foreground) {
      continueJob(settings, terminal, job, command == jobshell::foreground);
    } else {
      say("torqway-job-shell: no such command\n");
    }
  }
  return true;
}

[[noreturn]] void endAs(int status) {
  if (WIFEXITED(status)) {
    ::_exit(WEXITSTATUS(status));
  }
  const int signalNumber = WTERMSIG(status);
  ::signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::kill(::getpid(), signalNumber);
  ::_exit(128 + signalNumber);
}

} // namespace

int main(int argc, char **argv) {
  const std::optional<Settings> settings = settingsFrom(argc, argv);
  if (!settings) {
    say("usage: torqway-job-shell [--like=dash|--like=bash] [--commands=FD] [--unset=NAME]... "
        "[--set=NAME=VALUE]... -- PROGRAM [ARGUMENT...] [| PROGRAM [ARGUMENT...]]...\n");
    return usageError;
  }
  const int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (terminal < 0 ||
      (settings->commands >= 0 && ::fcntl(settings->commands, F_SETFD, FD_CLOEXEC) != 0)) {
    say("torqway-job-shell: no terminal, or no commands\n");
    return cannotRun;
  }
  ::sigprocmask(SIG_SETMASK, nullptr, &maskFound);
  for (std::size_t at = 0; at < shellsOwnSignals.size(); ++at) {
    ::sigaction(shellsOwnSignals.at(at), nullptr, &signalsFound.at(at));
  }
  for (const int signalNumber : {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU}) {
    ::signal(signalNumber, SIG_IGN);
  }
  // SIGCHLD is blocked but inside the wait, so that no change comes between
  // a look and the wait.
  struct sigaction note {};
  note.sa_handler = noteChildChange;
  ::sigaction(SIGCHLD, &note, nullptr);
  sigset_t childChanges;
  sigemptyset(&childChanges);
  sigaddset(&childChanges, SIGCHLD);
  sigset_t whileWaiting;
  ::sigprocmask(SIG_BLOCK, &childChanges, &whileWaiting);
  sigdelset(&whileWaiting, SIGCHLD);

  Job job;
  if (!startJob(*settings, terminal, job)) {
    say("torqway-job-shell: cannot start the job\n");
    if (job.group > 0) {
      ::kill(-job.group, SIGKILL);
    }
    return cannotRun;
  }
  bool commandsOpen = settings->commands >= 0;
  std::string pending;
  // The first process's stop is reported once the job's other processes
  // have stopped too (a pipeline's stop reaches each process in its own
  // time): a test that takes the report for the job stopped then sends a bg
  // that bash's rule does not refuse for a process still counted as running.
  bool stopToReport = false;
  for (;;) {
    stopToReport = noteChanges(job) || stopToReport;
    // Bash's fg ends when its job is no longer running, stopped or ended.
    if (job.settingsAtFg && !anyRunning(job)) {
      ::tcsetattr(terminal, TCSADRAIN, &*job.settingsAtFg);
      job.settingsAtFg.reset();
    }
    if (stopReportDue(job, stopToReport)) {
      // One write; the terminal may still hand it on in pieces, so the
      // tests wait for the whole line (tests/pty/shop_steps.hpp's stopReport).
      say("\n" + std::string(jobshell::stoppedMarker) + "\n");
    }
    if (ended(job)) {
      endAs(job.processes.front().status);
    }
    pollfd commands{commandsOpen ? settings->commands : -1, POLLIN, 0};
    if (::ppoll(&commands, 1, nullptr, &whileWaiting) > 0 && commands.revents != 0) {
      commandsOpen = readCommands(*settings, terminal, job, pending);
    }
  }
}
