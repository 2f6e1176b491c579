// SPDX-License-Identifier: MIT
#pragma once

// The rows of a table of cases print by their name: a row type with a
// `name` names its tests with it and prints as it in a failure's message.
// A test file takes the printing into the namespace of its rows with
// `using testsupport::PrintTo;` (GoogleTest finds it there) and names its
// tests with `testsupport::rowName`.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace testsupport {

template <typename Row>
concept NamedRow = requires(const Row &row) {
  std::string_view(row.name);
};

template <NamedRow Row> void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

struct RowName {
  template <NamedRow Row> std::string operator()(const testing::TestParamInfo<Row> &info) const {
    return std::string(info.param.name);
  }
};
inline constexpr RowName rowName{};

} // namespace testsupport
