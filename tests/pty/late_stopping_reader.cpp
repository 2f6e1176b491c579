// SPDX-License-Identifier: MIT
// A pipeline's reader that tidies up before it stops, as a pager puts back
// its terminal first: it copies its standard input to its standard output,
// and answers a stop signal (SIGTSTP, SIGTTOU, SIGTTIN) by stopping itself a
// moment later. After the shop in a pipeline, its job then stops in two
// steps, the shop first (terminal_restore_test.cpp).
#include <unistd.h>

#include <array>
#include <csignal>
#include <ctime>

namespace {

// Long enough for a shell and a test to act on the shop's stop alone.
constexpr timespec tidyingUp{0, 300'000'000};

void stopLater(int /*signal*/) {
  ::nanosleep(&tidyingUp, nullptr);
  ::raise(SIGSTOP);
}

} // namespace

int main() {
  struct sigaction later {};
  later.sa_handler = stopLater;
  later.sa_flags = SA_RESTART;
  for (const int signalNumber : {SIGTSTP, SIGTTOU, SIGTTIN}) {
    ::sigaction(signalNumber, &later, nullptr);
  }
  std::array<char, 4096> block{};
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
    if (got <= 0) {
      return 0;
    }
    for (ssize_t written = 0; written < got;) {
      const ssize_t wrote =
          ::write(STDOUT_FILENO, block.data() + written, static_cast<std::size_t>(got - written));
      if (wrote < 0) {
        return 1;
      }
      written += wrote;
    }
  }
}
