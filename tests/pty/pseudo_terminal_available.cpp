// SPDX-License-Identifier: MIT
// Every test of this program runs the shop on a pseudo-terminal. Where none
// can be opened (a build chroot without /dev/pts, say), the program says why
// and exits with 77 before any test starts, which CTest counts as skipped
// (SKIP_RETURN_CODE in CMakeLists.txt), instead of every test failing on the
// missing device. GoogleTest's own skip from an environment would show the
// tests as passed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib> // also posix_openpt, grantpt, unlockpt, ptsname
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int skippedStatus = 77;

std::string failure(const char *call) { return std::string(call) + ": " + std::strerror(errno); }

// Opens both ends of one pseudo-terminal and closes them again: empty when
// that works, else the call that failed and why.
std::string pseudoTerminalProblem() {
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0) {
    return failure("posix_openpt");
  }
  std::string problem;
  if (::grantpt(controller) != 0) {
    problem = failure("grantpt");
  } else if (::unlockpt(controller) != 0) {
    problem = failure("unlockpt");
  } else if (const char *name = ::ptsname(controller); name == nullptr) {
    problem = failure("ptsname");
  } else if (const int terminal = ::open(name, O_RDWR | O_NOCTTY); terminal < 0) {
    problem = failure(name);
  } else {
    ::close(terminal);
  }
  ::close(controller);
  return problem;
}

class PseudoTerminalAvailable : public testing::Environment {
public:
  void SetUp() override {
    const std::string problem = pseudoTerminalProblem();
    if (!problem.empty()) {
      std::printf("skipped: no pseudo-terminal can be opened here (%s), and every terminal "
                  "test needs one\n",
                  problem.c_str());
      std::exit(skippedStatus);
    }
  }
};

// GoogleTest owns and deletes the environment.
[[maybe_unused]] const testing::Environment *const pseudoTerminalCheck =
    testing::AddGlobalTestEnvironment(new PseudoTerminalAvailable);

} // namespace
