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
#include <string_view>

namespace {

// Static, like the shop's buffers: their pages are touched only where used.
std::array<char, std::size_t{64} * 1024> input;
std::array<char, std::size_t{64} * 1024> output;

// The two screens' sizes, from the farewell run's transcript (bench/run.sh
// passes what bench/inputs.sh finds there), so the floor writes what the
// shop writes, whatever the menu holds. Built without them, it refuses to
// run rather than time another run.
#if defined(TORQWAY_MENU_BYTES) && defined(TORQWAY_FAREWELL_BYTES)
constexpr bool sizesGiven = true;
constexpr std::size_t menuBytes = TORQWAY_MENU_BYTES;
constexpr std::size_t farewellBytes = TORQWAY_FAREWELL_BYTES;
#else
constexpr bool sizesGiven = false;
constexpr std::size_t menuBytes = 0;
constexpr std::size_t farewellBytes = 0;
#endif

} // namespace

int main() {
  if constexpr (!sizesGiven) {
    constexpr std::string_view why = "farewell_floor: built without -DTORQWAY_MENU_BYTES and "
                                     "-DTORQWAY_FAREWELL_BYTES (bench/run.sh gives them)\n";
    (void)::write(STDERR_FILENO, why.data(), why.size());
    ::_exit(2);
  }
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
