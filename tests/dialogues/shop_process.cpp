// SPDX-License-Identifier: MIT
#include "shop_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/test_text.hpp"

namespace dialogues {

Pipe makePipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  return {Descriptor(fds[0]), Descriptor(fds[1])};
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

namespace {

constexpr std::size_t blockSize = std::size_t{64} * 1024;

// The shop starts through torqway-peak-memory, which reports its peak memory
// on descriptor 3, in a process group of its own, so that a shop that hangs
// can be killed together with it. This process ignores SIGPIPE, so that
// feeding a shop that has already ended gives EPIPE; the shop itself starts
// with the default action, as from a shell.
pid_t spawnShop(const std::string &shop, int input, int output, int errors, int report) {
  return testsupport::spawnInGroup(
      {TORQWAY_PEAK_MEMORY_PATH, shop},
      {{input, STDIN_FILENO}, {output, STDOUT_FILENO}, {errors, STDERR_FILENO}, {report, 3}},
      testsupport::environmentWithout({}));
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count() + 1, 0, 1000));
}

// Reads what is ready on `from` into `block`; closes it at its end.
void drain(Descriptor &from, std::vector<char> &block,
           const std::function<void(const char *, std::size_t)> &take) {
  const ssize_t got = ::read(from.get(), block.data(), block.size());
  if (got > 0) {
    take(block.data(), static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    from.close();
  }
}

// Writes what it can of `size` bytes to the shop's input and returns how
// many; closes it once the shop reads no more.
std::size_t feed(Descriptor &to, const char *data, std::size_t size) {
  const ssize_t written = ::write(to.get(), data, size);
  if (written > 0) {
    return static_cast<std::size_t>(written);
  }
  if (written < 0 && errno != EAGAIN && errno != EINTR) {
    to.close(); // the shop has ended and reads no more
  }
  return 0;
}

// Keeps the last few hundred bytes of what has arrived, for a failure message.
void keepLast(std::string &kept, const char *data, std::size_t size) {
  constexpr std::size_t lastKept = 400;
  kept.append(data + (size > lastKept ? size - lastKept : 0), std::min(size, lastKept));
  if (kept.size() > lastKept) {
    kept.erase(0, kept.size() - lastKept);
  }
}

// Waits for the shop to end, killing it once the deadline has passed, and
// takes the peak memory that torqway-peak-memory reports.
void collectExit(pid_t pid, std::chrono::steady_clock::time_point deadline, Descriptor &report,
                 ShopRun &run) {
  int status = 0;
  const auto quietDeadline = std::chrono::steady_clock::now() + quietLimit;
  if (quietDeadline < deadline) {
    deadline = quietDeadline;
    run.wentQuiet = true; // unless it ends in time
  }
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      run.ended = true;
      run.wentQuiet = false;
      break;
    }
    if (done < 0 && errno != EINTR) {
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    ::poll(nullptr, 0, 1);
  }
  if (WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.endingSignal = WTERMSIG(status);
  }
  std::array<char, 32> figure{};
  const ssize_t got = ::read(report.get(), figure.data(), figure.size() - 1);
  if (run.ended && got > 0) {
    run.peakResidentKiB = std::strtol(figure.data(), nullptr, 10);
  }
}

} // namespace

InputSource fixedInput(std::string text) {
  return [text = std::move(text), at = std::size_t{0}](char *buffer, std::size_t size) mutable {
    const std::size_t count = std::min(size, text.size() - at);
    std::copy_n(text.data() + at, count, buffer);
    at += count;
    return count;
  };
}

InputSource repeatedInput(std::string unit, std::size_t count, std::string tail) {
  return [unit = std::move(unit), count, tail = std::move(tail), done = std::size_t{0},
          tailAt = std::size_t{0}](char *buffer, std::size_t size) mutable {
    std::size_t filled = 0;
    while (done < count && filled + unit.size() <= size) {
      std::copy_n(unit.data(), unit.size(), buffer + filled);
      filled += unit.size();
      ++done;
    }
    if (done == count) {
      const std::size_t part = std::min(size - filled, tail.size() - tailAt);
      std::copy_n(tail.data() + tailAt, part, buffer + filled);
      filled += part;
      tailAt += part;
    }
    return filled;
  };
}

ShopRun runShop(const std::string &shop, const InputSource &input,
                std::chrono::milliseconds timeLimit, const OutputSink &sink) {
  static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;

  Pipe in = makePipe();
  Pipe out = makePipe();
  Pipe err = makePipe();
  Pipe report = makePipe();
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  const pid_t pid = spawnShop(shop, in.readEnd.get(), out.writeEnd.get(), err.writeEnd.get(),
                              report.writeEnd.get());
  in.readEnd.close();
  out.writeEnd.close();
  err.writeEnd.close();
  report.writeEnd.close();
  setNonBlocking(in.writeEnd.get());
  setNonBlocking(out.readEnd.get());
  setNonBlocking(err.readEnd.get());

  ShopRun run;
  const auto takeOutput = [&](const char *data, std::size_t size) {
    run.outputSize += size;
    keepLast(run.lastOutput, data, size);
    if (sink) {
      sink(data, size);
    } else {
      run.output.append(data, size);
    }
  };
  const auto takeErrors = [&](const char *data, std::size_t size) {
    run.errors.append(data, size);
  };

  std::vector<char> pending(blockSize);
  std::vector<char> arrived(blockSize);
  std::size_t pendingFrom = 0;
  std::size_t pendingTo = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while ((out.readEnd.open() || err.readEnd.open()) &&
         std::chrono::steady_clock::now() < deadline) {
    if (std::chrono::steady_clock::now() - lastProgress >= quietLimit) {
      run.wentQuiet = true;
      break;
    }
    if (in.writeEnd.open() && pendingFrom == pendingTo) {
      pendingFrom = 0;
      pendingTo = input(pending.data(), pending.size());
      if (pendingTo == 0) {
        in.writeEnd.close(); // the end of the input
      }
    }
    std::array<pollfd, 3> watched{};
    watched[0] = {in.writeEnd.get(), POLLOUT, 0};
    watched[1] = {out.readEnd.get(), POLLIN, 0};
    watched[2] = {err.readEnd.get(), POLLIN, 0};
    // poll skips the entries whose descriptor is negative, that is closed.
    if (::poll(watched.data(), watched.size(), millisecondsUntil(deadline)) <= 0) {
      continue;
    }
    lastProgress = std::chrono::steady_clock::now();
    if (watched[0].revents != 0) {
      const std::size_t taken =
          feed(in.writeEnd, pending.data() + pendingFrom, pendingTo - pendingFrom);
      pendingFrom += taken;
      run.inputWritten += taken;
    }
    if (watched[1].revents != 0) {
      drain(out.readEnd, arrived, takeOutput);
    }
    if (watched[2].revents != 0) {
      drain(err.readEnd, arrived, takeErrors);
    }
  }
  in.writeEnd.close();
  // A shop that hangs is killed at once: no use waiting for it any longer.
  collectExit(pid, run.wentQuiet ? std::chrono::steady_clock::now() : deadline, report.readEnd,
              run);
  return run;
}

std::string describe(const ShopRun &run) {
  std::string text;
  if (run.wentQuiet) {
    text =
        "the shop made no progress for " + std::to_string(quietLimit.count()) + " s and was killed";
  } else if (!run.ended) {
    text = "the shop did not end within the time limit and was killed";
  } else if (run.endingSignal != 0) {
    text = "the shop was ended by signal " + std::to_string(run.endingSignal);
  } else {
    text = "the shop exited with " + std::to_string(run.exitStatus);
  }
  return text + ", having taken " + std::to_string(run.inputWritten) +
         " bytes of input and written " + std::to_string(run.outputSize) +
         " bytes of output, the last of them \"" + testsupport::visible(run.lastOutput) +
         "\"; standard error \"" + testsupport::visible(run.errors) + "\"";
}

const std::string &builtShop() {
  static const std::string path = TORQWAY_SHOP_PATH;
  return path;
}

bool emulatedBuild() { return TORQWAY_EMULATED != 0; }

long emulatorFootprintKiB() {
  using namespace std::chrono_literals;
  // torqway-peak-memory with no program to run ends at once (status 125): it
  // stands for a program that does nothing.
  static const long footprint =
      emulatedBuild() ? runShop(TORQWAY_PEAK_MEMORY_PATH, fixedInput(""), 60s).peakResidentKiB : 0;
  return footprint;
}

bool sanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

} // namespace dialogues
