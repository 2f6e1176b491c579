// SPDX-License-Identifier: MIT
#pragma once

// For a library that a test loads into the shop with LD_PRELOAD, included
// in its one source file: when the library is loaded it creates the file
// named by TORQWAY_TEST_LOADED, so that the test can tell a shop that the
// library never reached (a statically linked program) from one that went
// wrong (tests/support/preloaded.hpp).

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void announceLoaded() {
  if (const char *marker = std::getenv("TORQWAY_TEST_LOADED"); marker != nullptr) {
    const int fd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

} // namespace
