// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console_buffers.hpp"

// The shop's standard input and output. Everything the shop writes or reads
// goes through here, so tests can put in-memory buffers in their place.
namespace console {

// Binds the console to the process's standard input and output, and makes
// the exit hand on whatever is still buffered. Once the output can no longer
// be written, the process says so on standard error and ends with status 1.
void useStandardStreams();

// Binds the console to the given buffers instead (tests). Resets the money
// format to price format.
void useStreams(InputBuffer &input, OutputBuffer &output, bool inputIsTerminal = false,
                bool outputIsTerminal = false);

InputBuffer &input();
bool inputIsTerminal();
bool outputIsTerminal();

// Hands everything written so far to the platform's standard output.
void flushOutput();

void writeText(std::string_view text);
void writeCount(std::uint32_t count);
// Writes the amount in the current money format.
void writeMoney(float amount);

// Switches money display to receipt format for the rest of the run.
void useReceiptFormat();

} // namespace console
