// SPDX-License-Identifier: MIT
#pragma once

// What the job-control shell (tests/support/job_shell.cpp) and the tests that
// start the shop below it (tests/support/shop_child.hpp) say to each other.

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport::jobshell {

// Where bash and dash differ, the shell does as the one named:
// - dash's bg and fg always send the job SIGCONT; bash's send it only to a
//   job that is stopped (no process of it running), and leave one that it
//   counts as running alone;
// - at fg, bash takes note of the terminal's settings and puts them back
//   once the job is no longer running (it has ended, or stopped again);
//   dash puts back nothing.
enum class Like { Dash, Bash };
inline constexpr std::string_view likeDash = "--like=dash";
inline constexpr std::string_view likeBash = "--like=bash";
// The descriptor that the shell reads its commands from, one a line.
inline constexpr std::string_view commandsFrom = "--commands=";
// The shell's own environment, which the job's processes get without these
// variables and with these.
inline constexpr std::string_view unsetOption = "--unset=";
inline constexpr std::string_view setOption = "--set=";

// This process's environment without the variables named in `unset` or set
// by `set` (entries NAME=VALUE), then the entries of `set`: what the shell
// gives its job, and what the harness gives a shop it starts itself.
inline std::vector<std::string> environmentChanged(const std::vector<std::string> &unset,
                                                   const std::vector<std::string> &set) {
  std::vector<std::string> names = unset;
  for (const std::string &entry : set) {
    names.push_back(entry.substr(0, entry.find('=')));
  }
  std::vector<std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (std::ranges::find(names, text.substr(0, text.find('='))) == names.end()) {
      entries.emplace_back(text);
    }
  }
  entries.insert(entries.end(), set.begin(), set.end());
  return entries;
}
// The job's programs after this word, split by `pipe`: each one's standard
// output piped into the next one's standard input.
inline constexpr std::string_view programsFollow = "--";
inline constexpr std::string_view pipe = "|";

// The commands: bg continues the stopped job with the terminal kept for the
// shell, fg gives the terminal to the job and continues it.
inline constexpr std::string_view background = "bg\n";
inline constexpr std::string_view foreground = "fg\n";

// What the shell writes to its standard error, in one write, each time the
// job stops (its first process stopped, none of the others running): this
// marker on a line of its own.
inline constexpr std::string_view stoppedMarker = "[job stopped]";

} // namespace testsupport::jobshell
