// SPDX-License-Identifier: MIT
#pragma once

// A library of the build for the shop to load with LD_PRELOAD, which
// tells that it was loaded (tests/support/announce_loaded.hpp).

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class Preloaded {
public:
  // `tag` keeps the marker of each test apart from the others'.
  Preloaded(std::string library, const std::string &tag, const std::string &folder)
      : library_(std::move(library)),
        marker_(folder + "torqway-loaded-" + std::to_string(::getpid()) + "-" + tag) {
    ::unlink(marker_.c_str());
  }
  Preloaded(const Preloaded &) = delete;
  Preloaded &operator=(const Preloaded &) = delete;
  ~Preloaded() { ::unlink(marker_.c_str()); }

  // What the shop's environment needs, NAME and value.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"LD_PRELOAD", library_},
            {"TORQWAY_TEST_LOADED", marker_},
            // A sanitized shop takes a library before its runtime.
            {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  }
  // Whether a shop started with that environment has loaded the library.
  [[nodiscard]] bool loaded() const {
    struct stat status {};
    return ::stat(marker_.c_str(), &status) == 0;
  }
  [[nodiscard]] std::string whyNotLoaded() const {
    return "the shop did not load " + library_ +
           ": a statically linked program takes no preloaded library";
  }

private:
  std::string library_;
  std::string marker_;
};

} // namespace testsupport
