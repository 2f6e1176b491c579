// SPDX-License-Identifier: MIT
// libFuzzer target: number entry on arbitrary bytes. Any difference from the
// reference aborts, so libFuzzer saves the input that shows it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "number_entry_properties.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string violation =
      entry_properties::findViolation({reinterpret_cast<const char *>(data), size});
  if (!violation.empty()) {
    std::fprintf(stderr, "number entry: %s\n", violation.c_str());
    std::abort();
  }
  return 0;
}
