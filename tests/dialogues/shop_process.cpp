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

// Builds the input and options for running the shop as a child process, and reads back the memory
// that run used. The input sources are callables that keep their own position and fill the
// caller's buffer on each call, returning 0 once their text is spent. asAScript puts the measuring
// program in front of the command, peakResidentKiB parses what was recorded from descriptor 3, and
// emulatorFootprintKiB uses both on a run that does nothing.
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
    // Only whole units are copied: with a unit of 4 bytes, a buffer of 10 gets 8. The buffer must
    // hold at least one unit, or the call returns 0 with copies still to come.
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

testsupport::ChildOptions asAScript(testsupport::ChildOptions options) {
  if (options.command.empty()) {
    options.command = {builtShop()};
  }
  // Inserted after the default is filled in, since the command is no longer empty from here on.
  options.command.insert(options.command.begin(), TORQWAY_PEAK_MEMORY_PATH);
  options.input = testsupport::Stream::Pipe;
  options.output = testsupport::Stream::Pipe;
  options.errors = testsupport::Stream::Pipe;
  options.descriptor3 = true;
  return options;
}

long peakResidentKiB(const testsupport::ShopChild &run) {
  // strtol turns empty text into 0, which is how a run that reported nothing comes out as 0.
  return std::strtol(run.recorded(3).c_str(), nullptr, 10);
}

const std::string &builtShop() { return testsupport::builtShopPath(); }

bool emulatedBuild() { return TORQWAY_EMULATED != 0; }

long emulatorFootprintKiB() {
  // torqway-peak-memory with no program to run ends at once (status 125): it
  // stands for a program that does nothing.
  static const long footprint = [] {
    if (!emulatedBuild()) {
      return 0L;
    }
    // asAScript adds the same program in front, so the outer copy measures the inner one.
    testsupport::ShopChild run(
        asAScript({.command = {TORQWAY_PEAK_MEMORY_PATH}, .inputSource = fixedInput("")}));
    // A run that misses its deadline counts as 0, and the static keeps that result for the rest of
    // the process.
    return run.waitForTheEnd(6 * testsupport::waitLimit) ? peakResidentKiB(run) : 0L;
  }();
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
