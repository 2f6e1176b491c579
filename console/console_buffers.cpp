// SPDX-License-Identifier: MIT
#include "console/console_buffers.hpp"

#include <algorithm>

namespace console {

OutputBuffer::OutputBuffer(Sink sink, void *context, LostHandler onLost)
    : sink_(sink), context_(context), onLost_(onLost) {}

InputBuffer::InputBuffer(Source source, void *context, OutputBuffer *tiedOutput)
    : source_(source), context_(context), tiedOutput_(tiedOutput) {}

bool OutputBuffer::flush() {
  const std::size_t pending = used_;
  used_ = 0;
  if (lost_ || pending == 0) {
    return !lost_;
  }
  const int error = sink_(context_, buffer_.data(), pending);
  if (error != 0) {
    // From now on everything written is dropped; the handler decides whether
    // the program goes on at all.
    lost_ = true;
    if (onLost_ != nullptr) {
      onLost_(context_, error);
    }
  }
  return !lost_;
}

// Fills the buffer to the brim before each hand-over, so a long text leaves
// in whole blocks like everything else.
void OutputBuffer::writeInBlocks(const char *data, std::size_t size) {
  while (size > 0) {
    const std::size_t room = buffer_.size() - used_;
    const std::size_t part = std::min(room, size);
    std::memcpy(buffer_.data() + used_, data, part);
    used_ += part;
    data += part;
    size -= part;
    if (used_ == buffer_.size()) {
      (void)flush();
    }
  }
}

int InputBuffer::refill() {
  // Once the input has ended it stays ended: a terminal would otherwise wait
  // again after Ctrl-D.
  if (ended_) {
    return END_OF_INPUT;
  }
  if (tiedOutput_ != nullptr) {
    (void)tiedOutput_->flush();
  }
  const std::size_t got = source_(context_, buffer_.data(), CONSOLE_BUFFER_SIZE);
  read_ = 0;
  end_ = got;
  if (got == 0) {
    ended_ = true;
    return END_OF_INPUT;
  }
  return static_cast<unsigned char>(buffer_[0]);
}

void InputBuffer::erase(std::size_t from, std::size_t count) {
  char *const start = buffer_.data() + read_ + from;
  std::memmove(start, start + count, end_ - read_ - from - count);
  end_ -= count;
}

std::size_t InputBuffer::append(std::string_view bytes) {
  // What is still unread moves to the front, so the room behind it is as
  // large as it can be. Offsets into held() stay as they were.
  const std::size_t unread = end_ - read_;
  std::memmove(buffer_.data(), buffer_.data() + read_, unread);
  read_ = 0;
  end_ = unread;
  const std::size_t count = std::min(bytes.size(), buffer_.size() - end_);
  std::memcpy(buffer_.data() + end_, bytes.data(), count);
  end_ += count;
  return count;
}

} // namespace console
