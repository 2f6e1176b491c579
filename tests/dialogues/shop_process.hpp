// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "tests/support/shop_child.hpp"

// Runs the built shop as its own process, standard input, output and error
// all pipes, as a script would drive it.
namespace dialogues {

using testsupport::InputSource;
using testsupport::OutputSink;

InputSource fixedInput(std::string text);
// `count` copies of `unit`, then `tail`.
InputSource repeatedInput(std::string unit, std::size_t count, std::string tail);

struct ShopRun {
  bool ended = false;     // the shop ended on its own within the time limit
  bool wentQuiet = false; // it was killed once idle or spinning (shop_child.hpp)
  int exitStatus = -1;    // its exit status, when it exited
  int endingSignal = 0;   // the signal that ended it, when one did
  std::string output;     // standard output, unless a sink took it
  std::size_t outputSize = 0;
  std::string lastOutput;       // the last few hundred bytes of standard output, always
  std::size_t inputWritten = 0; // the bytes of input the shop took
  std::string errors;           // standard error
  long peakResidentKiB = 0;     // the shop's peak resident set size (of its own)
  std::string failure;          // why the wait for its end failed, with what it saw
};

// Runs `shop` on the input. The shop is killed once `timeLimit` has passed, or
// once the one wait sees it idle or spinning, so a shop that hangs fails the
// test within seconds instead of blocking it. Standard output goes to `sink`
// when one is given, otherwise into ShopRun::output.
ShopRun runShop(const std::string &shop, const InputSource &input,
                std::chrono::milliseconds timeLimit, const OutputSink &sink = {});

// How the run ended and what it had done by then, for a failure message.
std::string describe(const ShopRun &run);

// The path of the shop that the tests run (set by the build).
const std::string &builtShop();

// True when the build's programs run under an emulator (a cross build).
bool emulatedBuild();
// The peak resident memory, in KiB, of the emulator running a program of the
// build that does nothing: the part of every emulated run's peak that is the
// emulator's own. 0 where the programs run as they are.
long emulatorFootprintKiB();

// True when the build uses AddressSanitizer, which needs far more memory.
bool sanitizedBuild();

} // namespace dialogues
