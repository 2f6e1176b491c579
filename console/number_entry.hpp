// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "console/console_buffers.hpp"

namespace console {

// What a read found. The screens need to know, so that text that is not a
// number never lets an earlier entry count again, and an ended input ends
// the run instead of repeating a screen for ever.
enum class ReadResult {
  Number,     // a whole number was read and stored in the target
  NotANumber, // no number here; the rest of that line has been discarded
  EndOfInput, // the input has ended; the target is unchanged
};

// Reads one whole number in base 10 (leading whitespace skipped, optional
// sign, whitespace allowed after the sign), reduced modulo 2^32, and stores
// it in the target. The character that ends the digits stays unread.
ReadResult readCount(InputBuffer &in, std::uint32_t &target);
ReadResult readAnswer(InputBuffer &in, std::int32_t &target);

// The same, reading the console's standard input.
ReadResult readCount(std::uint32_t &target);
ReadResult readAnswer(std::int32_t &target);

} // namespace console
