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
  // The shop starts through torqway-peak-memory, which reports its peak
  // memory on descriptor 3.
  testsupport::ShopChild child({.command = {TORQWAY_PEAK_MEMORY_PATH, shop},
                                .input = testsupport::Stream::Pipe,
                                .output = testsupport::Stream::Pipe,
                                .errors = testsupport::Stream::Pipe,
                                .inputSource = input,
                                .outputSink = sink,
                                .descriptor3 = true});
  ShopRun run;
  const testing::AssertionResult ended = child.waitUntil(
      [&child] {
        return child.exited() && child.streamEnded(STDOUT_FILENO) &&
               child.streamEnded(STDERR_FILENO) && child.streamEnded(3);
      },
      "the shop did not end", timeLimit);
  if (!ended) {
    run.wentQuiet = child.gaveUpEarly();
    run.failure = ended.message();
    child.kill();
  }
  run.ended = static_cast<bool>(ended);
  const int status = child.exitStatus().value_or(-1);
  if (WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.endingSignal = WTERMSIG(status);
  }
  if (!sink) {
    run.output = child.recorded(STDOUT_FILENO);
  }
  run.outputSize = child.recordedSize(STDOUT_FILENO);
  const std::string &output = child.recorded(STDOUT_FILENO);
  constexpr std::size_t lastKept = 400;
  run.lastOutput = output.substr(output.size() > lastKept ? output.size() - lastKept : 0);
  run.inputWritten = child.inputTaken();
  run.errors = child.recorded(STDERR_FILENO);
  if (run.ended) {
    run.peakResidentKiB = std::strtol(child.recorded(3).c_str(), nullptr, 10);
  }
  return run;
}

std::string describe(const ShopRun &run) {
  std::string text;
  if (!run.ended) {
    return "the shop was killed: " + run.failure;
  }
  if (run.endingSignal != 0) {
    text = "the shop was ended by signal " + std::to_string(run.endingSignal);
  } else {
    text = "the shop exited with " + std::to_string(run.exitStatus);
  }
  return text + ", having taken " + std::to_string(run.inputWritten) +
         " bytes of input and written " + std::to_string(run.outputSize) +
         " bytes of output, the last of them \"" + testsupport::visible(run.lastOutput) +
         "\"; standard error \"" + testsupport::visible(run.errors) + "\"";
}

const std::string &builtShop() { return testsupport::builtShopPath(); }

bool emulatedBuild() { return TORQWAY_EMULATED != 0; }

long emulatorFootprintKiB() {
  // torqway-peak-memory with no program to run ends at once (status 125): it
  // stands for a program that does nothing.
  static const long footprint = emulatedBuild() ? runShop(TORQWAY_PEAK_MEMORY_PATH, fixedInput(""),
                                                          6 * testsupport::waitLimit)
                                                      .peakResidentKiB
                                                : 0;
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
