// SPDX-License-Identifier: MIT
// The console's bytes on Windows: what console_io reads from standard input
// and writes to standard output and standard error, on the C runtime's
// standard handles. The screen commands, above console_io, are
// screen_commands_windows.cpp's.

#include <io.h>

#include <cerrno>
#include <climits>
#include <cstddef>

#include "console/platform.hpp"

namespace console::platform {

bool standardInputIsTerminal() { return _isatty(0) != 0; }
bool standardOutputIsTerminal() { return _isatty(1) != 0; }

std::size_t readStandardInput(char *buffer, std::size_t size) {
  const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
  const int got = _read(0, buffer, chunk);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

int writeStandardOutput(const char *data, std::size_t size) {
  while (size > 0) {
    const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
    const int written = _write(1, data, chunk);
    if (written <= 0) {
      // A write that takes nothing would never finish either.
      return written < 0 ? errno : EIO;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

void writeStandardError(const char *data, std::size_t size) {
  while (size > 0) {
    const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
    const int written = _write(2, data, chunk);
    if (written <= 0) {
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

} // namespace console::platform
