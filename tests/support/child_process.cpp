// SPDX-License-Identifier: MIT
#include "tests/support/child_process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

// Prepares what a child process is given and puts into words what the system reports of it.
// environmentWithout copies entries of environ into strings, and pointersTo points into such
// strings without copying, so they must stay alive and unchanged while the pointers are in use.
// ioAccounting reads /proc afresh at each call, and describeStatus leaves a death by signal to
// killedBy.
extern char **environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace testsupport {

std::vector<char *> pointersTo(std::vector<std::string> &words) {
  std::vector<char *> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string &word : words) {
    pointers.push_back(word.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> names) {
  std::vector<std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Names match whole: "LD" does not remove "LD_PRELOAD=x". An entry without '=' is all name, as
    // find then gives npos.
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
  // The label keeps its colon, since >> splits at white space. A file that did not open fails the
  // first read, leaving found at 0.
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
  // A partial read gives no result, rather than zeros that look like real counts.
  if (found != 4) {
    return std::nullopt;
  }
  return counted;
}

bool systemCountsIo() { return ioAccounting(::getpid()).has_value(); }

std::string describeStatus(int status) {
  std::ostringstream text;
  if (WIFEXITED(status)) {
    text << "exited with " << WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    text << killedBy(WTERMSIG(status));
  } else if (WIFSTOPPED(status)) {
    text << "stopped by signal " << WSTOPSIG(status);
  } else {
    // On Linux a continued child's status, 0xffff, fits none of the cases above and ends here.
    text << "status 0x" << std::hex << status;
  }
  return text.str();
}

std::string killedBy(int signalNumber) {
  return "killed by signal " + std::to_string(signalNumber) + " (" + strsignal(signalNumber) + ")";
}

} // namespace testsupport
