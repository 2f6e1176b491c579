// SPDX-License-Identifier: MIT
// What the input holds for a pause's key: only bytes the last refill or the
// pause's own reads put there count, and taking some out, or reading into a
// full buffer, touches nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_buffers.hpp"

namespace {

using console::InputBuffer;

// The input buffer, with a fence of known bytes right behind it in memory.
struct FencedInput {
  std::vector<std::string> blocks;
  InputBuffer input{refill, this, nullptr};
  std::array<unsigned char, 4096> fence{};

  FencedInput() {
    for (std::size_t i = 0; i < fence.size(); ++i) {
      fence[i] = static_cast<unsigned char>(i % 251 + 1); // no two neighbours alike
    }
  }

  [[nodiscard]] testing::AssertionResult fenceIntact() const {
    for (std::size_t i = 0; i < fence.size(); ++i) {
      if (fence[i] != static_cast<unsigned char>(i % 251 + 1)) {
        return testing::AssertionFailure()
               << "the byte " << i << " behind the input buffer was overwritten";
      }
    }
    return testing::AssertionSuccess();
  }

  static std::size_t refill(void *context, char *buffer, std::size_t size) {
    auto &self = *static_cast<FencedInput *>(context);
    if (self.blocks.empty()) {
      return 0;
    }
    // What does not fit stays for the next refill, as a pipe keeps it.
    std::string &block = self.blocks.front();
    const std::size_t kept = std::min(block.size(), size);
    std::copy_n(block.begin(), kept, buffer);
    block.erase(0, kept);
    if (block.empty()) {
      self.blocks.erase(self.blocks.begin());
    }
    return kept;
  }
};

// A line typed at a terminal arrives whole, and the next one fills the
// buffer's front only: what an earlier, longer line left behind it, its line
// feed included, is no part of the input. A line ended without a line
// feed (Ctrl-D after "3") and read to its end leaves nothing beyond it.
TEST(InputBeyondTheLine, NothingOfAnEarlierLongerLineCounts) {
  auto held = std::make_unique<FencedInput>();
  held->blocks = {"1\n", "3"};
  ASSERT_EQ(held->input.take(), '1');
  ASSERT_EQ(held->input.take(), '\n');
  ASSERT_EQ(held->input.take(), '3');
  const std::string_view beyond = held->input.heldForKey();
  EXPECT_TRUE(beyond.empty()) << "beyond the line the input holds " << beyond.size()
                              << " bytes, though all it was given has been read";
}

// A paste that fills the whole buffer: a line, then a key and more. Taking
// the key out leaves the rest as it was and writes nothing behind the
// buffer.
TEST(InputBeyondTheLine, TakingAKeyOutOfAFullBufferTouchesNothingElse) {
  auto held = std::make_unique<FencedInput>();
  const std::string line = "3\n";
  const std::string rest(console::consoleBufferSize - line.size() - 1, 'y');
  held->blocks = {line + "x" + rest};
  ASSERT_EQ(held->input.take(), '3');
  ASSERT_EQ(held->input.pending(), console::consoleBufferSize - 1);
  ASSERT_EQ(held->input.heldForKey().size(), rest.size() + 1);
  held->input.takeForKey(1);
  EXPECT_TRUE(held->fenceIntact());
  EXPECT_TRUE(held->input.heldForKey() == rest) << "what follows the key must stay as it was";
  EXPECT_EQ(held->input.take(), '\n') << "the line being read must stay as it was";
}

// A line longer than a refill brings, not yet ended, and not a byte of it
// read: a refill takes 64 KiB of it, so a pause still has room to read its
// key, and reading into all of that room writes nothing behind the buffer.
// The key is its own, not the line's; the line stays whole.
TEST(InputBeyondTheLine, APauseReadsItsKeyBehindAFullBuffer) {
  auto held = std::make_unique<FencedInput>();
  const std::string line(console::consoleBufferSize + InputBuffer::keyRoom, '7');
  held->blocks = {line};
  ASSERT_EQ(held->input.peek(), '7');
  std::size_t room = 0;
  const std::size_t got = held->input.readForKey([&](char *buffer, std::size_t size) {
    room = size;
    std::fill_n(buffer, size, 'k');
    return size;
  });
  EXPECT_EQ(room, InputBuffer::keyRoom) << "the room a pause has behind a full buffer";
  EXPECT_EQ(got, room);
  EXPECT_TRUE(held->fenceIntact());
  EXPECT_EQ(held->input.heldForKey(), std::string(InputBuffer::keyRoom, 'k'))
      << "all the pause read, and only that, is held for its key";
  held->input.takeForKey(1);
  EXPECT_TRUE(held->fenceIntact()) << "taking the key out of a buffer full to the brim";
  held->input.endKey();
  std::string rest;
  for (int c = held->input.take(); c != InputBuffer::endOfInput; c = held->input.take()) {
    rest.push_back(static_cast<char>(c));
  }
  EXPECT_TRUE(rest == line.substr(0, console::consoleBufferSize) +
                          std::string(InputBuffer::keyRoom - 1, 'k') +
                          line.substr(console::consoleBufferSize))
      << "the line as far as the refill took it, then what the key did not use, then the "
         "line's rest";
}

} // namespace
