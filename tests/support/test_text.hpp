// SPDX-License-Identifier: MIT
#pragma once

// Small text helpers that the tests of several directories share.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// Bytes with control characters spelled out (\e, \r, \n, \f, \\, \xNN), so a
// failure message shows exactly what the shop wrote or was fed.
std::string visible(std::string_view bytes);

// The last `count` bytes, shown as visible() shows them: what a failure
// message quotes of a long output.
std::string visibleEnd(std::string_view bytes, std::size_t count = 400);

// The whole file, byte for byte.
std::string readFile(const std::filesystem::path &file);

} // namespace testsupport
