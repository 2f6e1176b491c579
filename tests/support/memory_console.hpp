// SPDX-License-Identifier: MIT
#pragma once

// The console's buffers on memory instead of the standard streams, for tests
// that run number entry or whole screens in the test process.

#include <cstddef>
#include <string>

#include "console/console_buffers.hpp"

namespace memoryconsole {

// Standard input from a fixed text, handed to the buffer whole at the first
// refill, as a file would be.
class TextInput {
public:
  explicit TextInput(std::string text, console::OutputBuffer *tiedOutput = nullptr);

  console::InputBuffer &buffer() { return buffer_; }
  // Reads and returns everything still unread.
  std::string rest();

private:
  static std::size_t fill(void *context, char *buffer, std::size_t size);

  std::string text_;
  std::size_t delivered_ = 0;
  console::InputBuffer buffer_;
};

// Standard output into memory.
class TextOutput {
public:
  TextOutput() = default;

  console::OutputBuffer &buffer() { return buffer_; }
  // Everything written so far, the buffer flushed first.
  std::string text();

private:
  static int append(void *context, const char *data, std::size_t size);

  std::string text_;
  console::OutputBuffer buffer_{append, this};
};

} // namespace memoryconsole
