// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <streambuf>

namespace console {

// Output is gathered here and handed to the sink in large blocks: only when
// the program is about to wait (see ConsoleInputBuffer), when the buffer is
// full, or when asked to flush. So a screen reaches a terminal in one write.
class ConsoleOutputBuffer : public std::streambuf {
public:
  using Sink = std::function<bool(const char *data, std::size_t size)>;
  // Called once when the sink fails; it may end the process.
  using LostHandler = std::function<void()>;

  explicit ConsoleOutputBuffer(Sink sink, LostHandler onLost = {});
  ConsoleOutputBuffer(const ConsoleOutputBuffer &) = delete;
  ConsoleOutputBuffer &operator=(const ConsoleOutputBuffer &) = delete;
  ~ConsoleOutputBuffer() override;

  [[nodiscard]] bool lost() const { return lost_; }

protected:
  int_type overflow(int_type ch) override;
  int sync() override;

private:
  bool drain();

  Sink sink_;
  LostHandler onLost_;
  bool lost_ = false;
  // Not zeroed: only bytes already written are ever handed on. Zeroing both
  // buffers cost the start-up 32 page faults.
  std::array<char, std::size_t{64} * 1024> buffer_;
};

// Input is taken from the source in large blocks. Before each refill, that is
// exactly when the program may have to wait, the tied output is flushed, so
// every prompt is visible before the wait and nothing is flushed needlessly.
class ConsoleInputBuffer : public std::streambuf {
public:
  // Fills the buffer with at most `size` bytes; returns 0 at end of input.
  using Source = std::function<std::size_t(char *buffer, std::size_t size)>;

  ConsoleInputBuffer(Source source, std::streambuf *tiedOutput);
  ConsoleInputBuffer(const ConsoleInputBuffer &) = delete;
  ConsoleInputBuffer &operator=(const ConsoleInputBuffer &) = delete;

  // Puts bytes that were read elsewhere (by a pause, from the terminal) after
  // the input still pending, so the next reads take them before any refill.
  void append(const char *data, std::size_t size);

protected:
  int_type underflow() override;

private:
  Source source_;
  std::streambuf *tiedOutput_;
  bool ended_ = false;
  // Not zeroed: only bytes the source has filled in are ever read.
  std::array<char, std::size_t{64} * 1024> buffer_;
};

} // namespace console
