// SPDX-License-Identifier: MIT
// Loaded into the shop with LD_PRELOAD by the signal-window tests: raises a
// signal at one chosen change of the terminal's mode, just before or just
// after the change itself, so that a test can land a signal at the one
// instant that no timing from outside can hit.
//   TORQWAY_TEST_SIGNAL     the signal's number
//   TORQWAY_TEST_SIGNAL_AT  raw-before, raw-after: the first change that
//                           turns line mode off; restore-before,
//                           restore-after: the first change after it that
//                           turns line mode on again; again-before,
//                           again-after: the second change that turns line
//                           mode off (a pause taken up again once continued)
// It tells that it was loaded as tests/support/announce_loaded.hpp says.

#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tests/support/announce_loaded.hpp"

namespace {

enum class At { FirstOff, FirstOnAfterIt, SecondOff };

struct Plan {
  int signalNumber = 0;
  At at = At::FirstOff;
  bool before = false;
};

Plan readPlan() {
  Plan plan;
  const char *number = std::getenv("TORQWAY_TEST_SIGNAL");
  const char *at = std::getenv("TORQWAY_TEST_SIGNAL_AT");
  if (number == nullptr || at == nullptr) {
    return plan;
  }
  plan.signalNumber = std::atoi(number);
  if (std::strncmp(at, "restore", 7) == 0) {
    plan.at = At::FirstOnAfterIt;
  } else if (std::strncmp(at, "again", 5) == 0) {
    plan.at = At::SecondOff;
  }
  plan.before = std::strstr(at, "-before") != nullptr;
  return plan;
}

bool sawLineModeOff = false;
bool lastLineModeOff = false;
int turnsOff = 0; // changes that turned line mode off
bool raised = false;

} // namespace

// The C library's own declaration names its parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int tcsetattr(int fd, int actions, const struct termios *settings) {
  using Real = int (*)(int, int, const struct termios *);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "tcsetattr"));
  static const Plan plan = readPlan();
  const bool lineModeOff = (settings->c_lflag & ICANON) == 0;
  if (lineModeOff && !lastLineModeOff) {
    ++turnsOff;
  }
  bool atThisChange = false;
  switch (plan.at) {
  case At::FirstOff:
    atThisChange = lineModeOff;
    break;
  case At::FirstOnAfterIt:
    atThisChange = sawLineModeOff && !lineModeOff;
    break;
  case At::SecondOff:
    atThisChange = lineModeOff && !lastLineModeOff && turnsOff == 2;
    break;
  }
  // Once only: a handler that changes the mode itself must not meet it again.
  const bool chosen = !raised && plan.signalNumber > 0 && atThisChange;
  sawLineModeOff = sawLineModeOff || lineModeOff;
  lastLineModeOff = lineModeOff;
  if (chosen) {
    raised = true;
  }
  if (chosen && plan.before) {
    ::raise(plan.signalNumber);
  }
  const int result = real(fd, actions, settings);
  if (chosen && !plan.before) {
    ::raise(plan.signalNumber);
  }
  return result;
}
