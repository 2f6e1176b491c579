// SPDX-License-Identifier: MIT
#include "console/console_buffers.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace console {

ConsoleOutputBuffer::ConsoleOutputBuffer(Sink sink, LostHandler onLost)
    : sink_(std::move(sink)), onLost_(std::move(onLost)) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

ConsoleOutputBuffer::~ConsoleOutputBuffer() { drain(); }

bool ConsoleOutputBuffer::drain() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (lost_ || pending == 0) {
    return !lost_;
  }
  if (!sink_(buffer_.data(), pending)) {
    // From now on everything written is dropped; the handler decides whether
    // the program goes on at all.
    lost_ = true;
    if (onLost_) {
      onLost_();
    }
  }
  return !lost_;
}

ConsoleOutputBuffer::int_type ConsoleOutputBuffer::overflow(int_type ch) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

int ConsoleOutputBuffer::sync() { return drain() ? 0 : -1; }

ConsoleInputBuffer::ConsoleInputBuffer(Source source, std::streambuf *tiedOutput)
    : source_(std::move(source)), tiedOutput_(tiedOutput) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

void ConsoleInputBuffer::append(const char *data, std::size_t size) {
  const auto pending = static_cast<std::size_t>(egptr() - gptr());
  std::memmove(buffer_.data(), gptr(), pending);
  // A terminal hands over at most one line per read and a pause keeps at
  // most one byte, so the room is always there; what would not fit is dropped.
  const std::size_t kept = std::min(size, buffer_.size() - pending);
  std::memcpy(buffer_.data() + pending, data, kept);
  setg(buffer_.data(), buffer_.data(), buffer_.data() + pending + kept);
}

ConsoleInputBuffer::int_type ConsoleInputBuffer::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  // Once the input has ended it stays ended: a terminal would otherwise wait
  // again after Ctrl-D.
  if (ended_) {
    return traits_type::eof();
  }
  if (tiedOutput_ != nullptr) {
    tiedOutput_->pubsync();
  }
  const std::size_t got = source_(buffer_.data(), buffer_.size());
  if (got == 0) {
    ended_ = true;
    return traits_type::eof();
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return traits_type::to_int_type(*gptr());
}

} // namespace console
