// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "tests/support/shop_child.hpp"

// Runs the built shop as its own process, as a script would drive it.
namespace dialogues {

using testsupport::InputSource;
using testsupport::OutputSink;

InputSource fixedInput(std::string text);
// `count` copies of `unit`, then `tail`.
InputSource repeatedInput(std::string unit, std::size_t count, std::string tail);

// The options for a run as a script makes it: standard input, output and
// error all pipes, the shop (or the program the options name) started
// through torqway-peak-memory, which reports its peak memory on descriptor
// 3. A shop that hangs is given up on within seconds, as every wait on it
// is (tests/support/shop_child.hpp).
testsupport::ChildOptions asAScript(testsupport::ChildOptions options);
// The peak resident set size, in KiB, of the program so started (of its
// own), once it has ended; 0 where it did not say.
long peakResidentKiB(const testsupport::ShopChild &run);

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
