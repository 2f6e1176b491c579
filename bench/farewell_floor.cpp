// SPDX-License-Identifier: MIT
// The least a farewell run can cost: the system calls the shop makes for it
// and nothing else. Asks whether standard input and output are terminals,
// writes the menu, waits for input and reads it, writes the farewell and the
// closing line, and exits with 208. bench/run.sh times it beside the shop and
// /bin/true, so the start-up figure shows what the shop spends on top of the
// work that a farewell run cannot leave out.

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstddef>

namespace {

// Static, like the shop's buffers: their pages are touched only where used.
std::array<char, std::size_t{64} * 1024> input;
std::array<char, std::size_t{64} * 1024> output;

constexpr std::size_t menuBytes = 227;
constexpr std::size_t farewellBytes = 135;

} // namespace

int main() {
  (void)::isatty(STDIN_FILENO);
  (void)::isatty(STDOUT_FILENO);
  output[0] = '\f';
  if (::write(STDOUT_FILENO, output.data(), menuBytes) < 0) {
    ::_exit(1);
  }
  std::array<pollfd, 2> watched{{{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}}};
  (void)::poll(watched.data(), watched.size(), -1);
  if (::read(STDIN_FILENO, input.data(), input.size()) < 0 ||
      ::write(STDOUT_FILENO, output.data(), farewellBytes) < 0) {
    ::_exit(1);
  }
  ::_exit(208);
}
