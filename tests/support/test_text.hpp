// SPDX-License-Identifier: MIT
#pragma once

// Small text helpers that the tests of several directories share.

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// Bytes with control characters spelled out (\e, \r, \n, \f, \\, \xNN), so a
// failure message shows exactly what the shop wrote or was fed.
std::string visible(std::string_view bytes);

// The whole file, byte for byte.
std::string readFile(const std::filesystem::path &file);

} // namespace testsupport
