// SPDX-License-Identifier: MIT
#pragma once

#include <span>

// The shop's front door. The shop takes no arguments: a caller may pass any
// and the shop runs as if there were none. Two are answered instead, as a
// user of any command-line program expects: --help and --version.
namespace shop {

enum class CommandLineRequest { RunShop, ShowHelp, ShowVersion };

// The first --help or --version among the arguments (after the program's
// name) decides; every other argument means nothing, and after "--" none is
// an option.
CommandLineRequest readCommandLine(std::span<const char *const> arguments);

// Write the usage text, or the version with the licence, to the console.
void writeHelp();
void writeVersion();

} // namespace shop
