// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "console/money_format.hpp"

// The shop's standard input and output. Everything the shop writes or reads
// goes through here, so tests can put in-memory streams in their place.
namespace console {

// Binds the console to the process's standard input and output. Once the
// output can no longer be written the process ends with `lostOutputStatus`.
void useStandardStreams(int lostOutputStatus);

// Binds the console to the given buffers instead (tests). Resets the money
// format to price format.
void useStreams(std::streambuf &input, std::streambuf &output, bool inputIsTerminal = false,
                bool outputIsTerminal = false);

std::streambuf &input();
std::ostream &output();
bool inputIsTerminal();
bool outputIsTerminal();

// Bytes that a pause read from the terminal but that do not belong to its
// key: the shop's next read takes them, after any input already pending.
void keepForNextRead(const char *data, std::size_t size);

// Hands everything written so far to the platform's standard output.
void flushOutput();

void writeText(std::string_view text);
void writeCount(std::uint32_t count);
void writeMoney(Money amount);

// Switches money display to receipt format for the rest of the run.
void useReceiptFormat();

} // namespace console
