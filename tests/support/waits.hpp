// SPDX-License-Identifier: MIT
#pragma once

// How long the tests wait on the shop, once for every test: every wait
// takes its limit from here, by name, and every judgement that nothing is
// happening is made over the one quiet period.

#include <chrono>

namespace testsupport {

using Millis = std::chrono::milliseconds;

// The most a wait on the shop waits, generous for a loaded machine running
// the suite in parallel: only a shop that hangs or goes wrong ever runs into
// it, and one that hangs in a way the system shows is given up on long
// before (ShopChild's early give-up, tests/support/shop_child.hpp). A run
// that is meant to take long (a huge input, a slow reader) waits a multiple
// of it.
inline constexpr Millis waitLimit{10000};

// Nothing happened: a shop that has moved nothing on any of its streams for
// this long, while it (and all it started) slept or stood stopped without
// using the processor, is waiting for what the test has not given it. A wait
// for anything else gives up then; a test that the shop must wait for
// nothing watches this long (ShopOnPty::staysQuiet), long enough for a shop
// that does not wait to have written its next screen; and a shop that polls
// uses a large part of a processor in it, where one that waits in the
// system uses next to nothing (tests/support/idle_processor.hpp).
inline constexpr Millis quietPeriod{1000};

// Nor is a shop that has used this much processor time without writing
// anything new doing anything a test waits for: no screen takes a fraction
// of it. Processor time is counted only while the shop runs, so a loaded
// machine stretches this bound and never shortens it.
inline constexpr Millis spinLimit{3000};

} // namespace testsupport
