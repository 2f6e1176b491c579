// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace console {

// Both buffers hold 64 KiB: large blocks for scripts and files, and more than
// any one screen, so a terminal gets each screen in one write.
inline constexpr std::size_t CONSOLE_BUFFER_SIZE = std::size_t{64} * 1024;

// Output is gathered here and handed to the sink in large blocks: only when
// the program is about to wait (see InputBuffer), when the buffer is full, or
// when asked to flush.
class OutputBuffer {
public:
  // Hands on every byte; returns 0 when all of them were written, otherwise
  // the error number of the failure.
  using Sink = int (*)(void *context, const char *data, std::size_t size);
  // Called once, with the sink's error number, when the sink fails; it may
  // end the process.
  using LostHandler = void (*)(void *context, int error);

  // The constructors are defined out of line, in console_buffers.cpp: a
  // compiler that sees their bodies may build a buffer of static storage at
  // compile time, and then the whole buffer, its unwritten bytes included,
  // is stored in the program file (128 KiB more for the two). Built as the
  // program starts, it stays in the zero-filled memory that the file only
  // names.
  OutputBuffer(Sink sink, void *context, LostHandler onLost = nullptr);
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;

  void write(const char *data, std::size_t size) {
    if (size <= buffer_.size() && used_ <= buffer_.size() - size) {
      std::memcpy(buffer_.data() + used_, data, size);
      used_ += size;
    } else {
      writeInBlocks(data, size);
    }
  }

  // Hands on everything written so far. False once the output is lost.
  bool flush();

  [[nodiscard]] bool lost() const { return lost_; }
  [[nodiscard]] std::size_t pending() const { return used_; }

private:
  void writeInBlocks(const char *data, std::size_t size);

  Sink sink_;
  void *context_;
  LostHandler onLost_;
  bool lost_ = false;
  std::size_t used_ = 0;
  // Not zeroed: only bytes already written are ever handed on. A buffer of
  // static storage then costs the start nothing: its pages are touched only
  // where bytes are written (zeroing both cost 32 page faults).
  std::array<char, CONSOLE_BUFFER_SIZE> buffer_;
};

// Input is taken from the source in large blocks. Before each refill, that is
// exactly when the program may have to wait, the tied output is flushed, so
// every prompt is visible before the wait and nothing is flushed needlessly.
//
// A queue of bytes that knows nothing of what they say: the shop's reads take
// from its front, and a pause takes its key out of what it holds and puts
// behind it what it reads itself (console/key_from_input.hpp). Nothing is
// ever put back in front.
class InputBuffer {
public:
  // Fills the buffer with at most `size` bytes; returns 0 at end of input.
  using Source = std::size_t (*)(void *context, char *buffer, std::size_t size);

  static constexpr int END_OF_INPUT = -1;

  // Room for appends behind everything a refill may bring.
  static constexpr std::size_t SPARE_ROOM = 64;

  // Defined out of line, as OutputBuffer's.
  InputBuffer(Source source, void *context, OutputBuffer *tiedOutput);
  InputBuffer(const InputBuffer &) = delete;
  InputBuffer &operator=(const InputBuffer &) = delete;

  // The next byte (0 to 255) without taking it, or END_OF_INPUT.
  int peek() { return read_ < end_ ? static_cast<unsigned char>(buffer_[read_]) : refill(); }
  // Takes the next byte and returns it, or END_OF_INPUT.
  int take() {
    const int c = peek();
    if (c != END_OF_INPUT) {
      ++read_;
    }
    return c;
  }
  // Takes the next byte and returns the one after it, without taking that.
  int takeAndPeek() {
    (void)take();
    return peek();
  }

  // The bytes held and not yet read; looking never refills.
  [[nodiscard]] std::string_view held() const { return {buffer_.data() + read_, end_ - read_}; }
  [[nodiscard]] std::size_t pending() const { return end_ - read_; }

  // Takes `count` bytes out of held(), beginning `from` bytes into it (both
  // within it); what follows them closes up.
  void erase(std::size_t from, std::size_t count);

  // Puts as many of `bytes` behind held() as there is room for, and returns
  // how many: they are read after whatever is held, before the next refill,
  // even once the input has ended. The room is the whole buffer less what
  // is held: at least SPARE_ROOM behind a full refill.
  std::size_t append(std::string_view bytes);

private:
  int refill();

  Source source_;
  void *context_;
  OutputBuffer *tiedOutput_;
  bool ended_ = false;
  std::size_t read_ = 0;
  std::size_t end_ = 0;
  // Not zeroed: only bytes the source has filled in are ever read. A refill
  // fills at most CONSOLE_BUFFER_SIZE of it.
  std::array<char, CONSOLE_BUFFER_SIZE + SPARE_ROOM> buffer_;
};

} // namespace console
