// SPDX-License-Identifier: MIT
// usage: spawn_timer RUNS INPUT PROGRAM...
// Starts each program RUNS times in a row, standard input from the file INPUT
// and standard output to /dev/null, waits for each run, and prints the mean
// wall time of one run in microseconds. The programs take turns, five rounds,
// and the best round of each counts, so that a passing disturbance of the
// machine weighs on neither side.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

extern char **environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace {

constexpr int rounds = 5;

// The mean time of one run of `program`, or a negative figure on failure.
double meanMicroseconds(const std::string &program, const char *input, long runs) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = program;
  std::array<char *, 2> arguments{path.data(), nullptr};
  double result = -1;
  const auto started = std::chrono::steady_clock::now();
  long run = 0;
  for (; run < runs; ++run) {
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, arguments.data(), environ) != 0) {
      break;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
      break;
    }
  }
  if (run == runs) {
    const std::chrono::duration<double, std::micro> took =
        std::chrono::steady_clock::now() - started;
    result = took.count() / static_cast<double>(runs);
  }
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: spawn_timer RUNS INPUT PROGRAM...\n");
    return 2;
  }
  const long runs = std::strtol(argv[1], nullptr, 10);
  const char *input = argv[2];
  const std::vector<std::string> programs(argv + 3, argv + argc);
  std::vector<double> best(programs.size(), std::numeric_limits<double>::infinity());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const double mean = meanMicroseconds(programs[i], input, runs);
      if (mean < 0) {
        std::fprintf(stderr, "spawn_timer: could not run %s\n", programs[i].c_str());
        return 1;
      }
      best[i] = std::min(best[i], mean);
    }
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::printf("%.1f %s\n", best[i], programs[i].c_str());
  }
  return 0;
}
