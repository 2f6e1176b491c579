// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

// Runs the built shop as its own process, standard input, output and error
// all pipes, as a script would drive it.
namespace dialogues {

// A descriptor that is closed with its owner.
class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor &operator=(Descriptor &&other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() { close(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

private:
  int fd_ = -1;
};

// A pipe whose ends close on exec; the child gets its copies through dup2.
struct Pipe {
  Descriptor readEnd;
  Descriptor writeEnd;
};
Pipe makePipe();

void setNonBlocking(int fd);

// Fills `buffer` with the next at most `size` bytes of the shop's standard
// input and returns how many; 0 ends the input. Inputs of any size are
// produced piece by piece, never held whole.
using InputSource = std::function<std::size_t(char *buffer, std::size_t size)>;

// Takes each piece of standard output as it arrives.
using OutputSink = std::function<void(const char *data, std::size_t size)>;

InputSource fixedInput(std::string text);
// `count` copies of `unit`, then `tail`.
InputSource repeatedInput(std::string unit, std::size_t count, std::string tail);

struct ShopRun {
  bool ended = false;     // the shop ended on its own within the time limit
  bool wentQuiet = false; // it was killed after quietLimit without progress
  int exitStatus = -1;    // its exit status, when it exited
  int endingSignal = 0;   // the signal that ended it, when one did
  std::string output;     // standard output, unless a sink took it
  std::size_t outputSize = 0;
  std::string lastOutput;       // the last few hundred bytes of standard output, always
  std::size_t inputWritten = 0; // the bytes of input the shop took
  std::string errors;           // standard error
  long peakResidentKiB = 0;     // the shop's peak resident set size (of its own)
};

// How long the shop may go without taking input, writing output or ending:
// a shop that hangs is given up on this soon, whatever the time limit.
inline constexpr std::chrono::seconds quietLimit{10};

// Runs `shop` on the input. The shop is killed once `timeLimit` has passed, or
// once it has gone quietLimit without progress, so a shop that hangs fails
// the test within seconds instead of blocking it. Standard output goes to
// `sink` when one is given, otherwise into ShopRun::output.
ShopRun runShop(const std::string &shop, const InputSource &input,
                std::chrono::milliseconds timeLimit, const OutputSink &sink = {});

// How the run ended and what it had done by then, for a failure message.
std::string describe(const ShopRun &run);

// The path of the shop that the tests run (set by the build).
const std::string &builtShop();

// True when the build's programs run under an emulator (a cross build).
bool emulatedBuild();
// The peak resident memory, in KiB, of the emulator running a program of the
// build that does nothing: the part of every emulated run's peak that is the
// emulator's own. 0 where the programs run as they are.
long emulatorFootprintKiB();

// True when the build uses AddressSanitizer, which needs far more memory.
bool sanitizedBuild();

} // namespace dialogues
