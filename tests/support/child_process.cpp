// SPDX-License-Identifier: MIT
#include "tests/support/child_process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

// Starts child processes with posix_spawn and reports on them afterwards. The spawn turns its word
// lists into pointer arrays, sets up descriptors, signals and process group, and throws if the
// start fails. The other functions filter this process's environment for such a child, read call
// counts from /proc, and put wait statuses into words.
extern char **environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace testsupport {

std::vector<char *> pointersTo(std::vector<std::string> &words) {
  std::vector<char *> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string &word : words) {
    // Points into the string itself, so changing or moving a word afterwards can leave the pointer
    // dangling.
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

pid_t spawnInGroup(const std::vector<std::string> &arguments,
                   const std::vector<DescriptorMove> &descriptors,
                   const std::vector<std::string> &environment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these in order, so a move whose target is the source of a later move
  // replaces that source first.
  for (const DescriptorMove &move : descriptors) {
    posix_spawn_file_actions_adddup2(&actions, move.from, move.to);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so without this the child would inherit an
  // ignored SIGPIPE.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  // Group 0 means a new group whose id is the child's own pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  // Without its flag, each attribute set above would be ignored.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  // Copies, because the pointer arrays need writable characters; they must live until posix_spawn
  // returns.
  std::vector<std::string> argumentWords = arguments;
  std::vector<std::string> environmentWords = environment;
  const std::vector<char *> argumentPointers = pointersTo(argumentWords);
  const std::vector<char *> environmentPointers = pointersTo(environmentWords);
  pid_t pid = 0;
  // The first argument is used as a path, with no search of PATH. The error comes back as the
  // return value, not in errno.
  const int failed = posix_spawn(&pid, arguments.at(0).c_str(), &actions, &attributes,
                                 argumentPointers.data(), environmentPointers.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    throw std::system_error(failed, std::generic_category(), "posix_spawn " + arguments.at(0));
  }
  return pid;
}

std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> names) {
  std::vector<std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Only the part before '=' is compared, and as a whole: leaving out LANG keeps LANGUAGE=en.
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      entries.emplace_back(text);
    }
  }
  return entries;
}

std::optional<IoAccounting> ioAccounting(pid_t pid) {
  std::ifstream accounting("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  unsigned long value = 0;
  IoAccounting counted;
  int found = 0;
  // If the file cannot be opened, the loop never runs and found stays 0.
  while (accounting >> key >> value) {
    for (const auto &[name, field] : {std::pair{"syscr:", &IoAccounting::readCalls},
                                      std::pair{"syscw:", &IoAccounting::writeCalls},
                                      std::pair{"rchar:", &IoAccounting::bytesRead},
                                      std::pair{"wchar:", &IoAccounting::bytesWritten}}) {
      if (key == name) {
        counted.*field = value;
        ++found;
      }
    }
  }
  // A partial set of figures counts as none, so a caller never takes a missing counter for a real
  // zero.
  if (found != 4) {
    return std::nullopt;
  }
  return counted;
}

bool systemCountsIo() { return ioAccounting(::getpid()).has_value(); }

// The wait macros take the status apart: 0xd000 has 208 in its high byte and gives "exited with
// 208".
std::string describeStatus(int status) {
  std::ostringstream text;
  if (WIFEXITED(status)) {
    text << "exited with " << WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    text << killedBy(WTERMSIG(status));
  } else if (WIFSTOPPED(status)) {
    text << "stopped by signal " << WSTOPSIG(status);
  } else {
    text << "status 0x" << std::hex << status;
  }
  return text.str();
}

std::string killedBy(int signalNumber) {
  return "killed by signal " + std::to_string(signalNumber) + " (" + strsignal(signalNumber) + ")";
}

} // namespace testsupport
