// SPDX-License-Identifier: MIT
#include "number_entry_properties.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "console/console_buffers.hpp"

namespace entry_properties {

namespace {

using console::ReadResult;

bool isEntrySpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char *nameOf(ReadResult result) {
  switch (result) {
  case ReadResult::Number:
    return "Number";
  case ReadResult::NotANumber:
    return "NotANumber";
  case ReadResult::EndOfInput:
    return "EndOfInput";
  }
  return "an unknown result";
}

struct Expected {
  ReadResult result;
  std::size_t end;     // the position of the first character left unread
  std::uint32_t value; // what a Number stores
};

// What a read that starts at `from` has to do, worked out on the whole input
// at once instead of character by character.
Expected expectedRead(std::string_view input, std::size_t from) {
  std::size_t at = from;
  const auto skipSpace = [&] {
    while (at < input.size() && isEntrySpace(input[at])) {
      ++at;
    }
  };
  skipSpace();
  if (at == input.size()) {
    return {ReadResult::EndOfInput, at, 0};
  }
  bool negative = false;
  if (input[at] == '+' || input[at] == '-') {
    negative = input[at] == '-';
    ++at;
    skipSpace();
    if (at == input.size()) {
      return {ReadResult::EndOfInput, at, 0};
    }
  }
  if (!isDigit(input[at])) {
    const std::size_t lineBreak = input.find('\n', at);
    return {ReadResult::NotANumber,
            lineBreak == std::string_view::npos ? input.size() : lineBreak + 1, 0};
  }
  std::size_t digitsEnd = at;
  while (digitsEnd < input.size() && isDigit(input[digitsEnd])) {
    ++digitsEnd;
  }
  std::uint64_t value = referenceModulo64(input.substr(at, digitsEnd - at));
  if (negative) {
    value = ~value + 1;
  }
  return {ReadResult::Number, digitsEnd, static_cast<std::uint32_t>(value & 0xFFFFFFFFU)};
}

// Hands the input to the buffer at most `piece` bytes at a time. Like the
// shop, which writes a prompt before every read, it leaves a byte in the tied
// output after each refill, so that every flush before a refill shows.
struct Feed {
  std::string_view input;
  std::size_t piece;
  console::OutputBuffer *prompt;
  std::size_t delivered = 0;
  std::size_t calls = 0;

  static std::size_t fill(void *context, char *buffer, std::size_t size) {
    auto &self = *static_cast<Feed *>(context);
    ++self.calls;
    const std::size_t count = std::min({size, self.piece, self.input.size() - self.delivered});
    std::memcpy(buffer, self.input.data() + self.delivered, count);
    self.delivered += count;
    self.prompt->write(":", 1);
    return count;
  }
};

// Stands in for standard output and counts the blocks handed to it.
int countFlush(void *context, const char * /*data*/, std::size_t /*size*/) {
  ++*static_cast<std::size_t *>(context);
  return 0;
}

struct Outcome {
  ReadResult result;
  std::uint32_t stored; // the target afterwards, as its 32 bits
};

Outcome readOnce(console::InputBuffer &in, bool asCount, std::uint32_t before,
                 const Readers &readers) {
  if (asCount) {
    std::uint32_t target = before;
    const ReadResult result = readers.count(in, target);
    return {result, target};
  }
  auto target = static_cast<std::int32_t>(before);
  const ReadResult result = readers.answer(in, target);
  return {result, static_cast<std::uint32_t>(target)};
}

std::string checkInPieces(std::string_view input, std::size_t piece, bool countFirst,
                          const Readers &readers) {
  std::size_t flushes = 0;
  console::OutputBuffer output(countFlush, &flushes);
  Feed feed{input, piece, &output};
  auto buffer = std::make_unique<console::InputBuffer>(Feed::fill, &feed, &output);
  console::InputBuffer &in = *buffer;
  output.write(":", 1); // the first prompt

  std::size_t position = 0;
  for (std::size_t read = 0;; ++read) {
    const bool asCount = (read % 2 == 0) == countFirst;
    // Worked out only for a report: the fuzzer runs this loop millions of times.
    const auto where = [&] {
      return "pieces of " + std::to_string(piece) + " bytes, read " + std::to_string(read) +
             (asCount ? " (readCount)" : " (readAnswer)") + " from byte " +
             std::to_string(position) + ": ";
    };
    // Every read but the last consumes at least one character.
    if (read > input.size()) {
      return where() + "the reads make no progress";
    }
    const Expected expected = expectedRead(input, position);
    const std::uint32_t before = 0xA5A5A5A5U ^ static_cast<std::uint32_t>(read);
    const Outcome got = readOnce(in, asCount, before, readers);
    const std::size_t consumed = feed.delivered - in.pending();

    if (got.result != expected.result) {
      return where() + "result " + nameOf(got.result) + ", expected " + nameOf(expected.result);
    }
    const std::uint32_t wanted = expected.result == ReadResult::Number ? expected.value : before;
    if (got.stored != wanted) {
      return where() + "target holds " + std::to_string(got.stored) + ", expected " +
             std::to_string(wanted);
    }
    if (consumed != expected.end) {
      return where() + "consumed up to byte " + std::to_string(consumed) + ", expected " +
             std::to_string(expected.end);
    }
    if (flushes != feed.calls) {
      return where() + "the tied output was flushed " + std::to_string(flushes) + " times for " +
             std::to_string(feed.calls) + " refills";
    }
    position = consumed;
    if (got.result == ReadResult::EndOfInput) {
      break;
    }
  }

  // An ended input stays ended: no reader asks the source again, which at a
  // terminal would mean waiting once more.
  const std::size_t callsAtEnd = feed.calls;
  for (const bool asCount : {true, false}) {
    const Outcome again = readOnce(in, asCount, 7, readers);
    if (again.result != ReadResult::EndOfInput || again.stored != 7) {
      return "pieces of " + std::to_string(piece) + " bytes: a read after the end gave " +
             nameOf(again.result) + " and left " + std::to_string(again.stored) + " in a 7";
    }
  }
  if (feed.calls != callsAtEnd) {
    return "pieces of " + std::to_string(piece) + " bytes: the input was read again after its end";
  }
  return "";
}

} // namespace

std::uint64_t referenceModulo64(std::string_view digits) {
  std::uint64_t value = 0;
  // 10^k modulo 2^64 for the k-th digit from the end; it is 0 from k = 64 on,
  // as 2^64 divides 10^64, so only the last 64 digits count.
  std::uint64_t weight = 1;
  for (auto digit = digits.rbegin(); digit != digits.rend() && weight != 0; ++digit) {
    value += weight * static_cast<std::uint64_t>(*digit - '0');
    weight *= 10U;
  }
  return value;
}

std::string findViolation(std::string_view input, Readers readers) {
  // One byte at a time puts a refill between any two characters; a whole
  // block at once is what a file or a fast pipe gives.
  constexpr std::array<std::size_t, 4> pieces{1, 2, 5, std::size_t{64} * 1024};
  bool countFirst = true;
  for (const std::size_t piece : pieces) {
    std::string violation = checkInPieces(input, piece, countFirst, readers);
    if (!violation.empty()) {
      return violation;
    }
    countFirst = !countFirst;
  }
  return "";
}

} // namespace entry_properties
