// SPDX-License-Identifier: MIT
#include "tests/support/memory_console.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace memoryconsole {

// buffer_ is declared last in the class, so text_ and delivered_ are ready before it is given
// `this`.
TextInput::TextInput(std::string text, console::OutputBuffer *tiedOutput)
    : text_(std::move(text)), buffer_(fill, this, tiedOutput) {}

std::size_t TextInput::fill(void *context, char *buffer, std::size_t size) {
  auto &self = *static_cast<TextInput *>(context);
  // delivered_ never passes the text's size, so the subtraction cannot wrap: ten bytes asked for
  // four at a time give 4, 4, 2, then 0.
  const std::size_t count = std::min(size, self.text_.size() - self.delivered_);
  std::copy_n(self.text_.begin() + static_cast<std::ptrdiff_t>(self.delivered_), count, buffer);
  self.delivered_ += count;
  return count;
}

std::string TextInput::rest() {
  std::string left;
  for (int c = buffer_.take(); c != console::InputBuffer::END_OF_INPUT; c = buffer_.take()) {
    left.push_back(static_cast<char>(c));
  }
  return left;
}

int TextOutput::append(void *context, const char *data, std::size_t size) {
  static_cast<TextOutput *>(context)->text_.append(data, size);
  return 0;
}

// Bytes still in the buffer reach text_ only through append; the copy returned leaves text_ whole
// for later calls.
std::string TextOutput::text() {
  (void)buffer_.flush();
  return text_;
}

} // namespace memoryconsole
