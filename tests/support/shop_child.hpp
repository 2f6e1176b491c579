// SPDX-License-Identifier: MIT
#pragma once

// The built shop as a child process, as every whole-run test starts it: each
// standard stream a terminal, a pipe, a socket, a file, /dev/full or closed,
// with the signal states and the job control the test asks for. The child
// owns the descriptors and records every stream it reads, and has one wait:
// a condition, a deadline, the early give-up when the shop is idle and quiet
// (or spins without writing), and one failure message that quotes what was
// seen. POSIX only; the early give-up needs Linux's /proc. How long it
// waits is tests/support/waits.hpp's.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/job_shell.hpp"
#include "tests/support/waits.hpp"

namespace testsupport {

enum class Stream {
  Terminal,     // the pseudo-terminal, the shop's controlling terminal
  Pipe,         // input: the test feeds it; output: the test reads and records it
  EndlessPipe,  // input: a helper process fills it with `endlessLine` for ever
  Socket,       // output: a stream socket, read and recorded like a pipe
  File,         // input: a file holding `inputText` (or the file `inputPath`);
                // output: a file, read once the run is over (fileContents)
  DevFull,      // output: /dev/full, where every write fails with ENOSPC
  Closed,       // no descriptor at all
  PipeNoReader, // output: a pipe whose reader has gone before the shop starts
};

// Takes each piece of a recorded output as it arrives (a run too long to
// keep whole): the record then keeps only its end.
using OutputSink = std::function<void(const char *data, std::size_t size)>;
// Fills `buffer` with the next at most `size` bytes of the shop's standard
// input and returns how many; 0 ends the input.
using InputSource = std::function<std::size_t(char *buffer, std::size_t size)>;

using jobshell::Like;

struct ChildOptions {
  // The program and its arguments: the built shop by default.
  std::vector<std::string> command{};
  // A stream not chosen is a pipe (the terminal, with onATerminal below).
  std::optional<Stream> input{};
  std::optional<Stream> output{};
  std::optional<Stream> errors{};
  std::string inputText{}; // Stream::File: the file's contents
  std::string inputPath{}; // Stream::File: a file (or a folder) of its own instead
  std::string endlessLine = "9\n";
  InputSource inputSource{}; // Stream::Pipe: fed while the test waits, closed at its end
  // The shop's own ends left non-blocking, as a program that shared them may
  // leave them.
  bool nonBlockingInput = false;
  bool nonBlockingOutput = false;
  // Standard output read in pieces of this size, with a pause after each.
  std::size_t outputChunk = std::size_t{64} * 1024;
  Millis pauseAfterEachRead{0};
  OutputSink outputSink{};
  // A pipe as descriptor 3 too, recorded as the others (a launcher's report).
  bool descriptor3 = false;
  // Stream::Terminal: the shop in a process group of its own below a small
  // job-control shell (tests/support/job_shell.cpp), as an interactive shell
  // runs it, so that Ctrl-Z can stop it; the shell writes `stoppedMarker` to
  // the terminal when it stops, and does as `shellLike` does where bash and
  // dash differ.
  bool underJobControl = false;
  Like shellLike = Like::Dash;
  // Under job control, a second process in the shop's job, its standard
  // input the shop's standard output, as in `torqway-shop | tee log`: the
  // program and its arguments.
  std::vector<std::string> pipedInto{};
  // The child starts as an interactive shell starts a job: every signal at
  // its default action but these, none blocked but these, no core file.
  std::vector<int> ignoredSignals{};
  std::vector<int> blockedSignals{};
  // The terminal's width, in columns (24 rows).
  unsigned short terminalColumns = 80;
  // The environment: this process's, without these, with these.
  std::vector<std::string> unsetVariables{};
  std::vector<std::pair<std::string, std::string>> setVariables{};
};

// The shop as a customer meets it: every stream not chosen the terminal,
// and TERM a terminal's that takes control sequences where the options
// neither set nor unset it.
ChildOptions onATerminal(ChildOptions options);
// What a variable is in the child's environment where the options decide
// it: their value, or none where they unset it; this process's otherwise.
std::optional<std::string> variableFor(const ChildOptions &options, std::string_view name);

using jobshell::stoppedMarker;

class ShopChild {
public:
  explicit ShopChild(ChildOptions options);
  ShopChild(const ShopChild &) = delete;
  ShopChild &operator=(const ShopChild &) = delete;
  ~ShopChild();

  // Whether the child could be started at all (a failure has been reported).
  [[nodiscard]] bool started() const { return pid_ > 0; }
  // The process started (the job-control shell in that mode).
  [[nodiscard]] pid_t pid() const { return pid_; }

  // Under job control, with the shop stopped: its shell continues it in the
  // background (bg), keeping the terminal for itself, or in the foreground
  // (fg), giving the terminal to it.
  void continueInTheBackground() const { tellTheShell(jobshell::background); }
  void continueInTheForeground() const { tellTheShell(jobshell::foreground); }

  // Everything recorded so far of a stream that the child reads: the
  // terminal (Terminal), or a descriptor of the shop (1, 2 or 3). With a sink,
  // standard output keeps only its last bytes.
  [[nodiscard]] const std::string &terminal() const { return streams_[terminalIndex].seen; }
  [[nodiscard]] const std::string &recorded(int fd) const { return streams_.at(fd).seen; }
  [[nodiscard]] std::size_t recordedSize(int fd) const { return streams_.at(fd).total; }
  // Whether a recorded stream has come to its end.
  [[nodiscard]] bool streamEnded(int fd) const { return !streams_.at(fd).open(); }
  // A Stream::File output, read from its start.
  [[nodiscard]] std::string fileContents(int fd) const;
  // The test's end of a shop's pipe or socket; -1 where there is none.
  [[nodiscard]] int testEnd(int fd) const;
  // The terminal's side the test holds, -1 once it hung up.
  [[nodiscard]] int terminalDescriptor() const { return streams_[terminalIndex].fd; }

  // Input: text for the shop's standard input (what the pipe does not take
  // at once goes in while the test waits), and its end once all is in.
  void feed(std::string_view text);
  void closeInput();
  [[nodiscard]] std::size_t inputTaken() const { return inputTaken_; }
  // Keys typed at the terminal, in one write.
  void type(std::string_view keys) const;
  // Closes the test's end of an output unread, as a reader that goes away.
  void closeOutput(int fd);
  // The test stops (or starts again) reading an output, which fills up.
  void holdOutput(int fd, bool held) { streams_.at(fd).held = held; }
  // The test reads an output until `total` bytes of it have come, then no
  // more.
  void readOutputUpTo(int fd, std::size_t total);
  // Closes the test's side of the terminal, as a terminal window that is
  // closed or a line that drops: the system hangs the terminal up.
  void hangUp();

  // The terminal's foreground group under job control, once the shop has
  // taken the terminal; remembered, so that the shop is watched and killed
  // with the rest even after the terminal is gone.
  [[nodiscard]] std::optional<pid_t> shopGroup();
  // Whether the shop below the job-control shell has ended, and how: its own
  // status where it became this process's child (a shell the hangup ended
  // leaves it to this process, which takes in orphans), or else the shell's,
  // which ends as its job ended.
  bool shopEnded(int &status);

  // The one wait: reads every recorded stream and feeds the input until
  // `condition` holds, and fails, saying that `failure` (what went wrong,
  // e.g. "the terminal did not show [x]"), why it gave up and what it saw,
  // when the deadline passes, when the shop is idle or spins (tests/support/waits.hpp), or
  // when the shop and its streams have ended without it. `seen` says what
  // was seen, where the record of every stream would not.
  testing::AssertionResult waitUntil(const std::function<bool()> &condition,
                                     std::string_view failure, Millis timeout = waitLimit,
                                     const std::function<std::string()> &seen = {});
  // Reads and feeds for the whole period, whatever the shop does.
  void waitOut(Millis period);

  // While it lives, every wait also runs `action` (where there is one) at
  // once and then every `every`, and looks at its condition after each, not
  // only when a stream moves: a signal sent again and again while the test
  // waits, or a condition that no stream announces looked at that often.
  class [[nodiscard]] Repeating {
  public:
    Repeating(const Repeating &) = delete;
    Repeating &operator=(const Repeating &) = delete;
    ~Repeating() { child_.repeat_ = {}; }

  private:
    friend class ShopChild;
    explicit Repeating(ShopChild &child) : child_(child) {}
    ShopChild &child_;
  };
  Repeating repeatWhileWaiting(Millis every, std::function<void()> action = {});
  // Waits for the process started to end, reading meanwhile.
  testing::AssertionResult waitForExit(int &status, Millis timeout = waitLimit);
  // Waits until the process started has ended and closed every stream that
  // is recorded, as a whole run does; ends it at once with all it started
  // where that does not come.
  testing::AssertionResult waitForTheEnd(Millis timeout = waitLimit);
  // Ends it at once with all it started.
  void kill();
  [[nodiscard]] bool exited();
  [[nodiscard]] std::optional<int> exitStatus() const { return exitStatus_; }
  // How the wait ended that failed last: true when it gave up early.
  [[nodiscard]] bool gaveUpEarly() const { return gaveUpEarly_; }

  // Every recorded stream's end, the input taken, for a message.
  [[nodiscard]] std::string whatWasSeen() const;

private:
  static constexpr std::size_t terminalIndex = 0; // beside descriptors 1 to 3
  struct Record {
    int fd = -1;
    bool ended = false; // at its end; the terminal stays open for its settings
    [[nodiscard]] bool open() const { return fd >= 0 && !ended; }
    std::string seen;
    std::size_t total = 0;
    bool held = false;
    std::size_t cap = 0; // the most it is read to
    bool keepAll = true;
  };
  // What a wait has seen of the shop's activity so far.
  struct Idleness {
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastLook = since;
    std::size_t moved = 0;
    std::string states; // one letter for each process looked at
    // The processor time they had used, in clock ticks: at the wait's first
    // look, when a stream last moved, and at the last look.
    std::optional<unsigned long long> ticksAtFirstLook{};
    unsigned long long ticksWhenLastMoved = 0;
    unsigned long long ticksAtLastLook = 0;
    bool spinning = false;
    bool visible = true;
  };
  enum class Outcome { Met, Ended, Idle, Spinning, TimedOut };
  struct Repeat {
    Millis every{0};
    std::function<void()> action;
    std::optional<std::chrono::steady_clock::time_point> lastRun{};
  };
  // Runs the action when it is due; how long until it is due again.
  Millis repeatWhenDue();

  // Descriptors 0 to 3 of the child: its ends, made here, moved into place
  // there; -1 leaves one to the terminal, closedInChild closes it.
  static constexpr int closedInChild = -2;
  void prepareInput(int &childEnd);
  void prepareOutput(int fd, Stream kind, int &childEnd);
  void start(const std::array<int, 4> &childEnds);
  [[noreturn]] void becomeTheShop(const std::array<int, 4> &childEnds,
                                  const std::vector<char *> &arguments,
                                  const std::vector<char *> &environment);
  void readStream(std::size_t index);
  Outcome wait(const std::function<bool()> &condition, Millis timeout, bool giveUpEarly,
               Idleness &idleness);
  // Reads what is ready, feeds what the input takes; waits at most `most`.
  void pump(Millis most);
  [[nodiscard]] std::size_t bytesMoved() const;
  [[nodiscard]] bool allEnded();
  [[nodiscard]] std::vector<pid_t> watched();
  bool showsNothingMore(Idleness &idleness);
  static std::string why(Outcome outcome, const Idleness &idleness, Millis timeout,
                         std::optional<int> status);
  void takeInput();
  void tellTheShell(std::string_view command) const;

  ChildOptions options_;
  std::array<Record, 4> streams_{};
  std::array<int, 4> files_{-1, -1, -1, -1}; // Stream::File outputs
  int input_ = -1;
  std::string pendingInput_;
  std::vector<char> block_; // what a read takes
  bool closeInputWhenFed_ = false;
  bool inputSourceDone_ = false;
  std::size_t inputTaken_ = 0;
  bool terminalHungUp_ = false;
  pid_t pid_ = -1;
  pid_t feeder_ = -1;
  int shellCommands_ = -1; // the test's end of the job-control shell's commands
  std::optional<pid_t> shopGroup_;
  bool shopReaped_ = false;
  std::optional<int> shopStatus_;
  std::optional<int> exitStatus_;
  bool gaveUpEarly_ = false;
  std::optional<Repeat> repeat_;
};

// The paths of the built shop and the job-control shell (set by the build).
const std::string &builtShopPath();
const std::string &jobShellPath();

} // namespace testsupport
