// SPDX-License-Identifier: MIT
#pragma once

#include <sys/select.h>

// The console's one wait on POSIX systems. The byte layer (platform_posix.cpp)
// has it and waits in it for its reads and writes; the pause
// (screen_commands_posix.cpp) waits in it for a key, with a limit and the
// signals it answers. Only those two files include this header.
namespace console::platform {

enum class WaitResult { Ready, TimedOut, OutputLost, Signal };

// Waits until `fd` can be read (or written, with `forWriting`), at most
// `limit` (none: for ever). Signals the mask `letIn` does not hold are let in
// during the wait alone (none: the mask stays as it is); one that comes ends
// the wait. A wait to read watches the output pipe too: a shop that waits for
// a customer who can no longer see it would wait for nothing. A wait to write
// needs no such watch: the write that follows it meets a lost reader itself.
WaitResult waitFor(int fd, bool forWriting, const timespec *limit, const sigset_t *letIn);

} // namespace console::platform
