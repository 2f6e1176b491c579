// SPDX-License-Identifier: MIT
#include "console/number_entry.hpp"

#include "console/console_io.hpp"

namespace console {

namespace {

constexpr int END_OF_INPUT = InputBuffer::END_OF_INPUT;

// The whitespace that the shop's number entry skips: blank, tab, line feed,
// vertical tab, form feed, carriage return, independent of any locale.
bool isEntrySpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

int skipWhitespace(InputBuffer &in) {
  int c = in.peek();
  while (isEntrySpace(c)) {
    c = in.takeAndPeek();
  }
  return c;
}

// Drops everything up to and including the next line break.
void discardLine(InputBuffer &in) {
  int c = in.take();
  while (c != END_OF_INPUT && c != '\n') {
    c = in.take();
  }
}

// The entered number modulo 2^64, as unsigned 64-bit arithmetic gives it.
ReadResult readWholeNumber(InputBuffer &in, std::uint64_t &value) {
  int c = skipWhitespace(in);
  if (c == END_OF_INPUT) {
    return ReadResult::EndOfInput;
  }
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.take();
    c = skipWhitespace(in);
    if (c == END_OF_INPUT) {
      return ReadResult::EndOfInput;
    }
  }
  if (!isDigit(c)) {
    discardLine(in);
    return ReadResult::NotANumber;
  }
  std::uint64_t accumulator = 0;
  do {
    accumulator = accumulator * 10U + static_cast<std::uint64_t>(c - '0');
    c = in.takeAndPeek();
  } while (isDigit(c));
  value = negative ? std::uint64_t{0} - accumulator : accumulator;
  return ReadResult::Number;
}

} // namespace

ReadResult readCount(InputBuffer &in, std::uint32_t &target) {
  std::uint64_t value = 0;
  const ReadResult result = readWholeNumber(in, value);
  if (result == ReadResult::Number) {
    target = static_cast<std::uint32_t>(value);
  }
  return result;
}

ReadResult readAnswer(InputBuffer &in, std::int32_t &target) {
  std::uint64_t value = 0;
  const ReadResult result = readWholeNumber(in, value);
  if (result == ReadResult::Number) {
    // Two's complement of the low 32 bits, as C++20 defines the conversion.
    target = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  return result;
}

ReadResult readCount(std::uint32_t &target) { return readCount(input(), target); }
ReadResult readAnswer(std::int32_t &target) { return readAnswer(input(), target); }

} // namespace console
