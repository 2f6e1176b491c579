// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The few things the console needs from the operating system: the bytes
// beneath console_io. Each system has its own implementation file beside this
// header (platform_*.cpp) and its own screen commands above console_io
// (screen_commands_*.cpp); on POSIX the pause reads its key through what
// platform_posix.hpp adds. Only the files named for their system (*_posix,
// *_windows) include a system header.
namespace console::platform {

bool standardInputIsTerminal();
bool standardOutputIsTerminal();

// Reads what standard input has ready, at most `size` bytes, waiting for at
// least one. Returns 0 once the input has ended; a read error counts as the end.
std::size_t readStandardInput(char *buffer, std::size_t size);

// Writes every byte to standard output. Returns 0 when all were written,
// otherwise the error number (errno) of the write that failed: a closed
// pipe, a full disk, a closed descriptor.
int writeStandardOutput(const char *data, std::size_t size);

// Writes the bytes to standard error as far as it can; nothing is reported.
void writeStandardError(const char *data, std::size_t size);

} // namespace console::platform
