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
    return endOfInput;
  }
  if (tiedOutput_ != nullptr) {
    (void)tiedOutput_->flush();
  }
  const std::size_t got = source_(context_, buffer_.data(), consoleBufferSize);
  read_ = 0;
  end_ = got;
  if (got == 0) {
    ended_ = true;
    return endOfInput;
  }
  return static_cast<unsigned char>(buffer_[0]);
}

namespace {

// Where the bytes beyond the line being read begin: just after its line
// feed; `end` where no line feed is held.
std::size_t lineEnd(const char *buffer, std::size_t read, std::size_t end) {
  const void *feed = std::memchr(buffer + read, '\n', end - read);
  return feed == nullptr ? end
                         : static_cast<std::size_t>(static_cast<const char *>(feed) - buffer) + 1;
}

} // namespace

std::size_t InputBuffer::keyStart() const {
  return std::min(lineEnd(buffer_.data(), read_, end_), keyFrom_);
}

std::string_view InputBuffer::heldForKey() const {
  const std::size_t from = keyStart();
  return {buffer_.data() + from, end_ - from};
}

void InputBuffer::takeForKey(std::size_t count) {
  const std::size_t from = keyStart();
  count = std::min(count, end_ - from);
  std::memmove(buffer_.data() + from, buffer_.data() + from + count, end_ - from - count);
  end_ -= count;
}

std::size_t InputBuffer::makeRoomForKey() {
  // What is still unread moves to the front, so the room behind it is as
  // large as it can be.
  const std::size_t unread = end_ - read_;
  std::memmove(buffer_.data(), buffer_.data() + read_, unread);
  read_ = 0;
  end_ = unread;
  // The shop reads nothing while a pause reads, so once the pause's first
  // read has moved what is unread to the front, its bytes stay where they
  // began.
  if (keyFrom_ == noKey) {
    keyFrom_ = end_;
  }
  return buffer_.size() - end_;
}

} // namespace console
