// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/number_entry.hpp"

// The properties of number entry, checked on any input against a slow
// reference: the libFuzzer target and the corpus test share them.
namespace entry_properties {

// The two readers under test; the real ones by default. A test hands in
// deliberately broken ones to show that the check catches them.
struct Readers {
  console::ReadResult (*count)(console::InputBuffer &, std::uint32_t &) = console::readCount;
  console::ReadResult (*answer)(console::InputBuffer &, std::int32_t &) = console::readAnswer;
};

// The entered digits taken modulo 2^64, worked out independently of the
// reader: from the last digit backwards, each weighed by its power of ten.
std::uint64_t referenceModulo64(std::string_view digits);

// Reads the whole input, alternating the two readers, through the console's
// input buffer fed in pieces of several sizes, and compares every read with
// the reference: its result, the value stored (or the target left alone),
// the characters consumed, and the tied output flushed before every refill.
// Returns a description of the first difference, or "" when there is none.
std::string findViolation(std::string_view input, Readers readers = {});

} // namespace entry_properties
