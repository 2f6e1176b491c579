// SPDX-License-Identifier: MIT
// What the input holds for a pause's key: only bytes the last refill or the
// pause's own reads put there count, and taking some out, or appending to a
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
#include "console/key_from_input.hpp"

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
  const console::KeyFromInput key(held->input);
  const std::string_view beyond = key.held();
  EXPECT_TRUE(beyond.empty()) << "beyond the line the input holds " << beyond.size()
                              << " bytes, though all it was given has been read";
}

// A paste that fills the whole buffer: a long line, most of it read, then a
// key and more. Taking the key out leaves the rest as it was and writes
// nothing behind the buffer, however far the line has been read.
TEST(InputBeyondTheLine, TakingAKeyOutOfAFullBufferTouchesNothingElse) {
  auto held = std::make_unique<FencedInput>();
  const std::string line = std::string(200, '3') + "\n";
  const std::string rest(console::CONSOLE_BUFFER_SIZE - line.size() - 1, 'y');
  held->blocks = {line + "x" + rest};
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    ASSERT_EQ(held->input.take(), '3');
  }
  ASSERT_EQ(held->input.pending(), console::CONSOLE_BUFFER_SIZE - (line.size() - 1));
  console::KeyFromInput key(held->input);
  ASSERT_EQ(key.held().size(), rest.size() + 1);
  ASSERT_EQ(static_cast<int>(key.takeHeld()), static_cast<int>(console::HeldKey::Whole));
  EXPECT_TRUE(held->fenceIntact());
  EXPECT_TRUE(key.held() == rest) << "what follows the key must stay as it was";
  EXPECT_EQ(held->input.take(), '\n') << "the line being read must stay as it was";
}

// A line longer than a refill brings, not yet ended, and not a byte of it
// read: a refill takes 64 KiB of it, so a pause still has room to read its
// key, and appending to all of that room writes nothing behind the buffer.
// The key is its own, not the line's; the line stays whole.
TEST(InputBeyondTheLine, APauseReadsItsKeyBehindAFullBuffer) {
  auto held = std::make_unique<FencedInput>();
  const std::string line(console::CONSOLE_BUFFER_SIZE + InputBuffer::SPARE_ROOM, '7');
  held->blocks = {line};
  ASSERT_EQ(held->input.peek(), '7');
  {
    console::KeyFromInput key(held->input);
    EXPECT_EQ(key.append(std::string(2 * InputBuffer::SPARE_ROOM, 'k')), InputBuffer::SPARE_ROOM)
        << "the room a pause has behind a full buffer";
    EXPECT_TRUE(held->fenceIntact());
    EXPECT_EQ(key.held(), std::string(InputBuffer::SPARE_ROOM, 'k'))
        << "all the pause read, and only that, is held for its key";
    ASSERT_EQ(static_cast<int>(key.takeHeld()), static_cast<int>(console::HeldKey::Whole));
    EXPECT_TRUE(held->fenceIntact()) << "taking the key out of a buffer full to the brim";
  }
  std::string rest;
  for (int c = held->input.take(); c != InputBuffer::END_OF_INPUT; c = held->input.take()) {
    rest.push_back(static_cast<char>(c));
  }
  EXPECT_TRUE(rest == line.substr(0, console::CONSOLE_BUFFER_SIZE) +
                          std::string(InputBuffer::SPARE_ROOM - 1, 'k') +
                          line.substr(console::CONSOLE_BUFFER_SIZE))
      << "the line as far as the refill took it, then what the key did not use, then the "
         "line's rest";
}

} // namespace
