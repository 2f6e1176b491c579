// SPDX-License-Identifier: MIT
#include "tests/support/shop_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>
#include <utility>

#include "tests/support/child_process.hpp"
#include "tests/support/process_watch.hpp"
#include "tests/support/test_text.hpp"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t notCapped = std::numeric_limits<std::size_t>::max();
// What a record keeps of an output that a sink takes, and what a message
// quotes of a stream.
constexpr std::size_t lastKept = 900;
// The longest a wait sleeps between two looks at the shop: conditions that
// no stream announces (the terminal's settings, a process's end) are seen
// this soon.
constexpr Millis step{10};

long long ticksToMillis(unsigned long long ticks) {
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  return static_cast<long long>(ticksPerSecond > 0
                                    ? ticks * 1000 / static_cast<unsigned long long>(ticksPerSecond)
                                    : ticks * 10);
}

void closeIfOpen(int &fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

void setNonBlocking(int fd) {
  if (fd >= 0) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

// Both ends close on exec: the child gets its own end through dup2.
bool makePipe(int &readEnd, int &writeEnd) {
  std::array<int, 2> ends{-1, -1};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return false;
  }
  readEnd = ends[0];
  writeEnd = ends[1];
  return true;
}

// A file deleted at once, open for reading and writing.
int anonymousFile(std::string_view text) {
  std::FILE *file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "tmpfile: " << std::strerror(errno);
    return -1;
  }
  const int fd = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 3);
  std::fclose(file);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ADD_FAILURE() << "writing the input file: " << std::strerror(errno);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// What the child has to say goes to its standard error; nothing can be done
// if that fails.
void tellChild(std::string_view text) {
  const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
  (void)written;
}

[[noreturn]] void execute(const std::vector<char *> &arguments,
                          const std::vector<char *> &environment) {
  ::execve(arguments[0], arguments.data(), environment.data());
  tellChild("cannot start ");
  tellChild(arguments[0]);
  tellChild("\n");
  ::_exit(127);
}

// Writes the line into the pipe until nobody reads it any more.
[[noreturn]] void feedForEver(int fd, const std::string &line) {
  ::signal(SIGPIPE, SIG_DFL);
  std::string block;
  while (block.size() < 4096) {
    block += line;
  }
  for (;;) {
    if (::write(fd, block.data(), block.size()) < 0 && errno != EINTR) {
      ::_exit(0);
    }
  }
}

// The child starts as an interactive shell would start it: default signal
// actions (but those the test wants ignored), nothing blocked but what it
// wants blocked, and no core file for Ctrl-\.
void resetSignals(const ChildOptions &options) {
  for (const int signalNumber :
       {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGPIPE}) {
    ::signal(signalNumber, SIG_DFL);
  }
  for (const int signalNumber : options.ignoredSignals) {
    ::signal(signalNumber, SIG_IGN);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signalNumber : options.blockedSignals) {
    sigaddset(&blocked, signalNumber);
  }
  ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
}

// What the options change of this process's environment for the child: the
// variables it goes without, and the entries it gets.
struct EnvironmentChanges {
  std::vector<std::string> unset;
  std::vector<std::string> set;
};

EnvironmentChanges environmentChangesFor(const ChildOptions &options) {
  EnvironmentChanges changes{.unset = options.unsetVariables, .set = {}};
  // Whatever the loader adds to the shop's process (LD_PRELOAD: libfaketime
  // under reprotest, say) runs there before the shop and takes the lowest
  // free descriptor for a file of its own: with standard output closed, that
  // is descriptor 1, and the shop would write into that file. A shop started
  // with a stream closed runs without it, so that it has no such descriptor
  // at all.
  if (options.input == Stream::Closed || options.output == Stream::Closed ||
      options.errors == Stream::Closed) {
    for (const char *name : {"LD_PRELOAD", "LD_AUDIT", "DYLD_INSERT_LIBRARIES"}) {
      changes.unset.emplace_back(name);
    }
  }
  for (const auto &[name, value] : options.setVariables) {
    std::string entry = name;
    entry += '=';
    entry += value;
    changes.set.push_back(std::move(entry));
  }
  return changes;
}

std::vector<std::string> environmentWith(const EnvironmentChanges &changes) {
  return jobshell::environmentChanged(changes.unset, changes.set);
}

// The job-control shell's command line for the shop's job; the shell gets
// this process's environment, and the job the changes.
std::vector<std::string> underTheJobShell(const ChildOptions &options, int commands) {
  std::vector<std::string> words{
      jobShellPath(),
      std::string(options.shellLike == Like::Bash ? jobshell::likeBash : jobshell::likeDash),
      std::string(jobshell::commandsFrom) + std::to_string(commands)};
  const EnvironmentChanges changes = environmentChangesFor(options);
  for (const std::string &name : changes.unset) {
    words.push_back(std::string(jobshell::unsetOption) + name);
  }
  for (const std::string &entry : changes.set) {
    words.push_back(std::string(jobshell::setOption) + entry);
  }
  words.emplace_back(jobshell::programsFollow);
  words.insert(words.end(), options.command.begin(), options.command.end());
  if (!options.pipedInto.empty()) {
    words.emplace_back(jobshell::pipe);
    words.insert(words.end(), options.pipedInto.begin(), options.pipedInto.end());
  }
  return words;
}

std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream listed("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
  std::vector<pid_t> children;
  pid_t child = 0;
  while (listed >> child) {
    children.push_back(child);
  }
  return children;
}

std::string tail(std::string_view text) {
  return visible(text.substr(text.size() > lastKept ? text.size() - lastKept : 0));
}

} // namespace

const std::string &builtShopPath() {
  static const std::string path = TORQWAY_SHOP_PATH;
  return path;
}

const std::string &jobShellPath() {
  static const std::string path = TORQWAY_JOB_SHELL_PATH;
  return path;
}

ChildOptions onATerminal(ChildOptions options) {
  for (std::optional<Stream> *stream : {&options.input, &options.output, &options.errors}) {
    if (!*stream) {
      *stream = Stream::Terminal;
    }
  }
  const bool chosen = std::find(options.unsetVariables.begin(), options.unsetVariables.end(),
                                "TERM") != options.unsetVariables.end() ||
                      std::any_of(options.setVariables.begin(), options.setVariables.end(),
                                  [](const auto &variable) { return variable.first == "TERM"; });
  if (!chosen) {
    options.setVariables.emplace_back("TERM", "xterm");
  }
  return options;
}

std::optional<std::string> variableFor(const ChildOptions &options, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (const std::string &entry : environmentWith(environmentChangesFor(options))) {
    if (entry.starts_with(prefix)) {
      return entry.substr(prefix.size());
    }
  }
  return std::nullopt;
}

ShopChild::ShopChild(ChildOptions options) : options_(std::move(options)) {
  // Feeding a shop that has ended gives EPIPE here, not the end of the test.
  static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  if (options_.command.empty()) {
    options_.command = {builtShopPath()};
  }
  for (std::optional<Stream> *stream : {&options_.input, &options_.output, &options_.errors}) {
    *stream = stream->value_or(Stream::Pipe);
  }
  for (Record &record : streams_) {
    record.cap = notCapped;
  }
  std::array<int, 4> childEnds{-1, -1, -1, -1};
  prepareInput(childEnds[0]);
  prepareOutput(STDOUT_FILENO, *options_.output, childEnds[STDOUT_FILENO]);
  prepareOutput(STDERR_FILENO, *options_.errors, childEnds[STDERR_FILENO]);
  if (options_.descriptor3) {
    prepareOutput(3, Stream::Pipe, childEnds[3]);
  }
  streams_[STDOUT_FILENO].keepAll = !options_.outputSink;
  start(childEnds);
  for (int &end : childEnds) {
    if (end >= 0) {
      ::close(end);
    }
  }
  if (pid_ > 0 && options_.input == Stream::EndlessPipe) {
    feeder_ = ::fork();
    if (feeder_ == 0) {
      // Only the pipe stays open here, or a stream would never end.
      for (Record &record : streams_) {
        closeIfOpen(record.fd);
      }
      feedForEver(input_, options_.endlessLine);
    }
    closeIfOpen(input_);
  }
}

void ShopChild::prepareInput(int &childEnd) {
  switch (*options_.input) {
  case Stream::Terminal:
    break;
  case Stream::Pipe:
  case Stream::EndlessPipe:
  case Stream::Socket:
  case Stream::PipeNoReader:
    makePipe(childEnd, input_);
    setNonBlocking(input_);
    if (options_.nonBlockingInput) {
      setNonBlocking(childEnd);
    }
    break;
  case Stream::File:
    childEnd = options_.inputPath.empty()
                   ? anonymousFile(options_.inputText)
                   : ::open(options_.inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (childEnd < 0) {
      ADD_FAILURE() << "cannot open " << options_.inputPath << ": " << std::strerror(errno);
    }
    break;
  case Stream::DevFull:
    childEnd = ::open("/dev/full", O_RDONLY | O_CLOEXEC);
    break;
  case Stream::Closed:
    childEnd = closedInChild;
    break;
  }
}

void ShopChild::prepareOutput(int fd, Stream kind, int &childEnd) {
  int testEnd = -1;
  switch (kind) {
  case Stream::Terminal:
    break;
  case Stream::Pipe:
  case Stream::PipeNoReader:
    makePipe(testEnd, childEnd);
    if (kind == Stream::PipeNoReader) {
      closeIfOpen(testEnd);
    }
    break;
  case Stream::Socket: {
    std::array<int, 2> ends{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
      ADD_FAILURE() << "socketpair: " << std::strerror(errno);
    }
    testEnd = ends[0];
    childEnd = ends[1];
    break;
  }
  case Stream::File:
    files_.at(fd) = anonymousFile("");
    childEnd = ::fcntl(files_.at(fd), F_DUPFD_CLOEXEC, 3);
    break;
  case Stream::DevFull:
    childEnd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    break;
  case Stream::Closed:
  case Stream::EndlessPipe:
    childEnd = closedInChild;
    break;
  }
  if (options_.nonBlockingOutput && fd == STDOUT_FILENO) {
    setNonBlocking(childEnd);
  }
  setNonBlocking(testEnd);
  streams_.at(fd).fd = testEnd;
}

void ShopChild::start(const std::array<int, 4> &childEnds) {
  std::vector<std::string> argumentWords = options_.command;
  std::vector<std::string> environmentWords = environmentWith(environmentChangesFor(options_));
  // Under job control the shell is started, with this process's environment
  // and the shop's command line and environment in its arguments, and a
  // pipe for the test's commands, kept open across its exec alone.
  int commands = -1;
  if (options_.underJobControl && makePipe(commands, shellCommands_)) {
    const int high = ::fcntl(commands, F_DUPFD_CLOEXEC, 10);
    ::close(commands);
    commands = high;
    argumentWords = underTheJobShell(options_, commands);
    environmentWords = environmentWithout({});
  }
  const std::vector<char *> arguments = pointersTo(argumentWords);
  const std::vector<char *> environment = pointersTo(environmentWords);
  const bool onATerminal = options_.input == Stream::Terminal ||
                           options_.output == Stream::Terminal ||
                           options_.errors == Stream::Terminal || options_.underJobControl;
  if (onATerminal) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = options_.terminalColumns;
    // The shop needs the terminal as its controlling terminal, and a session
    // of its own for it, which forkpty's child sets up before it starts.
    int master = -1;
    pid_ = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid_ > 0) {
      ::fcntl(master, F_SETFD, FD_CLOEXEC);
      streams_[terminalIndex].fd = master;
    }
  } else {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0); // a group of its own, killed with all it started
    } else if (pid_ > 0) {
      ::setpgid(pid_, pid_);
    }
  }
  if (pid_ < 0) {
    ADD_FAILURE() << (onATerminal ? "forkpty: " : "fork: ") << std::strerror(errno);
  } else if (pid_ == 0) {
    closeIfOpen(shellCommands_);
    if (commands >= 0) {
      ::fcntl(commands, F_SETFD, 0);
    }
    becomeTheShop(childEnds, arguments, environment);
  }
  closeIfOpen(commands);
}

void ShopChild::becomeTheShop(const std::array<int, 4> &childEnds,
                              const std::vector<char *> &arguments,
                              const std::vector<char *> &environment) {
  // Above the standard descriptors first, so that no move overwrites an
  // end still to be moved; those copies close on exec.
  std::array<int, 4> high{-1, -1, -1, -1};
  for (std::size_t fd = 0; fd < childEnds.size(); ++fd) {
    if (childEnds.at(fd) >= 0) {
      high.at(fd) = ::fcntl(childEnds.at(fd), F_DUPFD_CLOEXEC, 10);
    }
  }
  for (std::size_t fd = 0; fd < childEnds.size(); ++fd) {
    if (high.at(fd) >= 0) {
      ::dup2(high.at(fd), static_cast<int>(fd));
    } else if (childEnds.at(fd) == closedInChild) {
      ::close(static_cast<int>(fd));
    }
  }
  // Only the shop's own ends stay open: or a pipe would never end.
  for (int &end : high) {
    closeIfOpen(end);
  }
  for (const int end : childEnds) {
    if (end > 3) {
      ::close(end);
    }
  }
  for (Record &record : streams_) {
    closeIfOpen(record.fd);
  }
  closeIfOpen(input_);
  for (int &file : files_) {
    closeIfOpen(file);
  }
  resetSignals(options_);
  execute(arguments, environment);
}

ShopChild::~ShopChild() {
  kill();
  closeIfOpen(shellCommands_);
  if (feeder_ > 0) {
    ::kill(feeder_, SIGKILL);
    int status = 0;
    ::waitpid(feeder_, &status, 0);
  }
  closeIfOpen(input_);
  for (Record &record : streams_) {
    closeIfOpen(record.fd);
  }
  for (int &file : files_) {
    closeIfOpen(file);
  }
}

void ShopChild::kill() {
  if (pid_ <= 0) {
    return;
  }
  // After a hangup the terminal no longer tells which group is the shop's,
  // and the shop may outlive its shell: the group seen last is killed too,
  // and reaped where the shop became this process's child.
  (void)shopGroup();
  if (shopGroup_ && !shopReaped_ && !processEnded(*shopGroup_)) {
    ::kill(-*shopGroup_, SIGKILL);
  }
  if (!exitStatus_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exitStatus_ = status;
  }
  if (shopGroup_ && !shopReaped_) {
    int status = 0;
    ::waitpid(*shopGroup_, &status, 0); // only where the shop became this process's child
    shopReaped_ = true;
  }
}

std::string ShopChild::fileContents(int fd) const {
  std::string text;
  std::array<char, 4096> block{};
  off_t at = 0;
  for (ssize_t got = 0; (got = ::pread(files_.at(fd), block.data(), block.size(), at)) > 0;) {
    text.append(block.data(), static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

int ShopChild::testEnd(int fd) const { return fd == 0 ? input_ : streams_.at(fd).fd; }

void ShopChild::feed(std::string_view text) {
  pendingInput_ += text;
  takeInput();
}

void ShopChild::closeInput() {
  closeInputWhenFed_ = true;
  takeInput();
}

void ShopChild::takeInput() {
  // As much as the pipe takes now: a wait then sleeps only once it is full.
  while (input_ >= 0) {
    if (pendingInput_.empty() && options_.inputSource && !inputSourceDone_) {
      std::array<char, 65536> block{};
      const std::size_t got = options_.inputSource(block.data(), block.size());
      pendingInput_.assign(block.data(), got);
      inputSourceDone_ = got == 0;
      closeInputWhenFed_ = closeInputWhenFed_ || inputSourceDone_;
    }
    if (pendingInput_.empty()) {
      if (closeInputWhenFed_) {
        closeIfOpen(input_);
      }
      return;
    }
    const ssize_t written = ::write(input_, pendingInput_.data(), pendingInput_.size());
    if (written > 0) {
      pendingInput_.erase(0, static_cast<std::size_t>(written));
      inputTaken_ += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno != EAGAIN) {
      closeIfOpen(input_); // the shop has ended and reads no more
    } else {
      return; // full
    }
  }
  pendingInput_.clear();
}

void ShopChild::tellTheShell(std::string_view command) const {
  if (::write(shellCommands_, command.data(), command.size()) !=
      static_cast<ssize_t>(command.size())) {
    ADD_FAILURE() << "telling the job-control shell " << visible(command) << ": "
                  << std::strerror(errno);
  }
}

void ShopChild::type(std::string_view keys) const {
  if (keys.empty()) {
    return;
  }
  const int master = streams_[terminalIndex].fd;
  if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    ADD_FAILURE() << "typing " << visible(keys) << ": " << std::strerror(errno);
  }
}

void ShopChild::closeOutput(int fd) { closeIfOpen(streams_.at(fd).fd); }

void ShopChild::readOutputUpTo(int fd, std::size_t total) {
  streams_.at(fd).cap = total;
  streams_.at(fd).held = false;
}

void ShopChild::hangUp() {
  (void)shopGroup();
  closeIfOpen(streams_[terminalIndex].fd);
  terminalHungUp_ = true;
}

std::optional<pid_t> ShopChild::shopGroup() {
  const int master = streams_[terminalIndex].fd;
  if (master >= 0) {
    if (const pid_t group = ::tcgetpgrp(master); group > 0 && group != pid_) {
      if (shopGroup_ != group) {
        shopReaped_ = false;
      }
      shopGroup_ = group;
    }
  }
  return shopGroup_;
}

bool ShopChild::exited() {
  if (exitStatus_) {
    return true;
  }
  int status = 0;
  if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
    exitStatus_ = status;
    return true;
  }
  return false;
}

bool ShopChild::shopEnded(int &status) {
  if (!shopGroup_) {
    return false;
  }
  if (shopStatus_) {
    status = *shopStatus_;
    return true;
  }
  int ended = 0;
  if (!shopReaped_ && ::waitpid(*shopGroup_, &ended, WNOHANG) == *shopGroup_) {
    shopReaped_ = true;
    shopStatus_ = ended;
  } else if (exited() && processEnded(*shopGroup_) &&
             (shopReaped_ || (::waitpid(*shopGroup_, &ended, WNOHANG) < 0 && errno == ECHILD))) {
    // The shell reaped it, and ends as its job ended.
    shopReaped_ = true;
    shopStatus_ = exitStatus_;
  }
  if (shopStatus_) {
    status = *shopStatus_;
  }
  return shopStatus_.has_value();
}

std::vector<pid_t> ShopChild::watched() {
  std::vector<pid_t> roots;
  if (!exitStatus_) {
    roots.push_back(pid_);
  }
  if (const std::optional<pid_t> group = shopGroup(); group && !shopReaped_) {
    roots.push_back(*group);
  }
  std::vector<pid_t> all;
  while (!roots.empty()) {
    const pid_t next = roots.back();
    roots.pop_back();
    if (std::find(all.begin(), all.end(), next) != all.end()) {
      continue;
    }
    all.push_back(next);
    for (const pid_t child : childrenOf(next)) {
      roots.push_back(child);
    }
  }
  return all;
}

std::size_t ShopChild::bytesMoved() const {
  std::size_t moved = inputTaken_;
  for (const Record &record : streams_) {
    moved += record.total;
    int held = 0;
    if (record.fd >= 0 && record.held && ::ioctl(record.fd, FIONREAD, &held) == 0 && held > 0) {
      moved += static_cast<std::size_t>(held);
    }
  }
  return moved;
}

bool ShopChild::allEnded() {
  const auto readOut = [](const Record &record) {
    return !record.open() || record.held || record.total >= record.cap;
  };
  const auto gone = [](pid_t pid) {
    const std::optional<ProcessActivity> activity = processActivity(pid);
    return !activity || activity->state == 'Z' || activity->state == 'X';
  };
  return exited() && std::ranges::all_of(streams_, readOut) && std::ranges::all_of(watched(), gone);
}

void ShopChild::pump(Millis most) {
  takeInput();
  std::array<pollfd, 5> ready{};
  std::size_t count = 0;
  std::array<std::size_t, 5> which{};
  for (std::size_t index = 0; index < streams_.size(); ++index) {
    const Record &record = streams_.at(index);
    if (record.open() && !record.held && record.total < record.cap) {
      ready.at(count) = {record.fd, POLLIN, 0};
      which.at(count++) = index;
    }
  }
  const bool feeding = input_ >= 0 && !pendingInput_.empty();
  if (feeding) {
    ready.at(count) = {input_, POLLOUT, 0};
    which.at(count++) = streams_.size();
  }
  if (::poll(ready.data(), count, static_cast<int>(most.count())) <= 0) {
    return;
  }
  for (std::size_t at = 0; at < count; ++at) {
    if (ready.at(at).revents == 0) {
      continue;
    }
    if (which.at(at) == streams_.size()) {
      takeInput();
    } else {
      readStream(which.at(at));
    }
  }
}

void ShopChild::readStream(std::size_t index) {
  Record &record = streams_.at(index);
  const bool isOutput = index == STDOUT_FILENO;
  block_.resize(
      std::min(isOutput ? options_.outputChunk : std::size_t{65536}, record.cap - record.total));
  const ssize_t got = ::read(record.fd, block_.data(), block_.size());
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
    // The shop and all it started have closed it.
    if (index == terminalIndex) {
      record.ended = true;
    } else {
      closeIfOpen(record.fd);
    }
    return;
  }
  if (got < 0) {
    return;
  }
  const auto size = static_cast<std::size_t>(got);
  record.total += size;
  record.seen.append(block_.data(), size);
  if (isOutput && options_.outputSink) {
    options_.outputSink(block_.data(), size);
  }
  if (!record.keepAll && record.seen.size() > 2 * lastKept) {
    record.seen.erase(0, record.seen.size() - lastKept);
  }
  if (isOutput && options_.pauseAfterEachRead.count() > 0) {
    std::this_thread::sleep_for(options_.pauseAfterEachRead);
  }
}

bool ShopChild::showsNothingMore(Idleness &idleness) {
  const auto now = Clock::now();
  // A look reads a few files of /proc for each process: a wait that streams
  // megabytes looks once a step, not once a block.
  if (idleness.ticksAtFirstLook && now - idleness.lastLook < step) {
    return false;
  }
  std::string states;
  unsigned long long ticks = 0;
  bool asleep = true;
  for (const pid_t pid : watched()) {
    const std::optional<ProcessActivity> activity = processActivity(pid);
    if (!activity) {
      if (pid == pid_ && !exited()) {
        idleness.visible = false;
        idleness.states.clear();
        return false; // the system does not show it: never give up early
      }
      continue; // reaped, or a group whose leader has gone
    }
    states += activity->state;
    ticks += activity->cpuTicks;
    asleep = asleep && std::string_view("STtZ").find(activity->state) != std::string_view::npos;
  }
  if (!idleness.ticksAtFirstLook) {
    idleness.ticksAtFirstLook = ticks;
    idleness.ticksWhenLastMoved = ticks;
  }
  // A process that leaves the watch (the shop ends below its shell) takes
  // its time with it: the counts start again from what is left.
  idleness.ticksAtFirstLook = std::min(*idleness.ticksAtFirstLook, ticks);
  idleness.ticksWhenLastMoved = std::min(idleness.ticksWhenLastMoved, ticks);
  const std::size_t moved = bytesMoved();
  const bool movedMore = moved != idleness.moved;
  if (movedMore) {
    idleness.moved = moved;
    idleness.ticksWhenLastMoved = ticks;
  }
  // A test that could not look for a quarter of the quiet period was itself
  // kept from the processor, and so may have been whatever hands typed keys
  // on to the shop: a machine that busy shows nothing by its quiet.
  const bool lookedLongAgo = now - idleness.lastLook > quietPeriod / 4;
  if (!asleep || lookedLongAgo || movedMore || ticks != idleness.ticksAtLastLook) {
    idleness.since = now;
  }
  idleness.lastLook = now;
  idleness.ticksAtLastLook = ticks;
  idleness.states = states;
  idleness.spinning = ticksToMillis(ticks - idleness.ticksWhenLastMoved) >= spinLimit.count();
  return idleness.spinning || now - idleness.since >= quietPeriod;
}

ShopChild::Outcome ShopChild::wait(const std::function<bool()> &condition, Millis timeout,
                                   bool giveUpEarly, Idleness &idleness) {
  // The one deadline of every wait on the shop.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const Millis untilRepeat = repeatWhenDue();
    if (condition && condition()) {
      return Outcome::Met;
    }
    if (condition && allEnded()) {
      return condition() ? Outcome::Met : Outcome::Ended;
    }
    if (giveUpEarly && showsNothingMore(idleness)) {
      return idleness.spinning ? Outcome::Spinning : Outcome::Idle;
    }
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
    if (left.count() <= 0) {
      return Outcome::TimedOut;
    }
    pump(std::min({left, step, untilRepeat}));
  }
}

ShopChild::Repeating ShopChild::repeatWhileWaiting(Millis every, std::function<void()> action) {
  repeat_ = Repeat{every, std::move(action)};
  return Repeating(*this);
}

Millis ShopChild::repeatWhenDue() {
  if (!repeat_) {
    return step;
  }
  const auto now = Clock::now();
  if (!repeat_->lastRun || now - *repeat_->lastRun >= repeat_->every) {
    repeat_->lastRun = now;
    if (repeat_->action) {
      repeat_->action();
    }
  }
  return std::chrono::ceil<Millis>(repeat_->every - (now - *repeat_->lastRun));
}

std::string ShopChild::why(Outcome outcome, const Idleness &idleness, Millis timeout,
                           std::optional<int> status) {
  switch (outcome) {
  case Outcome::Met:
    return "";
  case Outcome::Ended:
    return "; the shop ended first (" + (status ? describeStatus(*status) : "?") +
           ") and closed all its streams";
  case Outcome::Spinning:
    return "; gave up early: the shop used " + std::to_string(spinLimit.count()) +
           " ms of processor time without writing anything new (process states " + idleness.states +
           ")";
  case Outcome::Idle:
    return "; gave up early: for " + std::to_string(quietPeriod.count()) +
           " ms no stream moved while the shop waited, idle (" +
           (idleness.states.empty() ? "ended" : "process states " + idleness.states) + ")";
  case Outcome::TimedOut:
    break;
  }
  std::string text = " within " + std::to_string(timeout.count()) + " ms";
  if (!idleness.states.empty() && idleness.ticksAtFirstLook) {
    text += " (meanwhile the shop used " +
            std::to_string(ticksToMillis(idleness.ticksAtLastLook - *idleness.ticksAtFirstLook)) +
            " ms of processor time; process states at the end " + idleness.states + ")";
  }
  return text;
}

testing::AssertionResult ShopChild::waitUntil(const std::function<bool()> &condition,
                                              std::string_view failure, Millis timeout,
                                              const std::function<std::string()> &seen) {
  Idleness idleness;
  const Outcome outcome = wait(condition, timeout, true, idleness);
  if (outcome == Outcome::Met) {
    return testing::AssertionSuccess();
  }
  gaveUpEarly_ = outcome == Outcome::Idle || outcome == Outcome::Spinning;
  return testing::AssertionFailure() << failure << why(outcome, idleness, timeout, exitStatus_)
                                     << "; " << (seen ? seen() : whatWasSeen());
}

void ShopChild::waitOut(Millis period) {
  Idleness idleness;
  wait({}, period, false, idleness);
}

testing::AssertionResult ShopChild::waitForExit(int &status, Millis timeout) {
  testing::AssertionResult ended =
      waitUntil([this] { return exited(); }, "the shop did not end", timeout);
  if (ended) {
    status = *exitStatus_;
  }
  return ended;
}

testing::AssertionResult ShopChild::waitForTheEnd(Millis timeout) {
  testing::AssertionResult ended =
      waitUntil([this] { return exited() && std::ranges::none_of(streams_, &Record::open); },
                "the shop did not end", timeout);
  if (!ended) {
    kill();
  }
  return ended;
}

std::string ShopChild::whatWasSeen() const {
  std::string text;
  const auto add = [&text](const std::string &part) {
    text += text.empty() ? "" : "; ";
    text += part;
  };
  if (options_.input == Stream::Pipe) {
    add("it took " + std::to_string(inputTaken_) + " bytes of input");
  }
  const Record &terminal = streams_[terminalIndex];
  if (!terminal.seen.empty() || options_.output == Stream::Terminal) {
    add("the terminal was last sent:\n  [" + tail(terminal.seen) + "]");
  }
  const std::array<const char *, 4> names{"", "standard output", "standard error", "descriptor 3"};
  for (std::size_t fd = 1; fd < streams_.size(); ++fd) {
    const Stream kind = fd == 1 ? *options_.output : fd == 2 ? *options_.errors : Stream::Pipe;
    const std::string name = names.at(fd);
    if (kind == Stream::File) {
      const std::string held = fileContents(static_cast<int>(fd));
      add(name + " (a file) holds " + std::to_string(held.size()) + " bytes" +
          (held.empty() ? "" : ", the last of them [" + tail(held) + "]"));
    } else if ((kind == Stream::Pipe || kind == Stream::Socket) &&
               (fd != 3 || options_.descriptor3)) {
      const Record &record = streams_.at(fd);
      add(name + " got " + std::to_string(record.total) + " bytes" +
          (record.total == 0 ? "" : ", the last of them [" + tail(record.seen) + "]"));
    }
  }
  return text;
}

} // namespace testsupport
