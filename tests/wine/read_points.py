# SPDX-License-Identifier: MIT
"""Where the shop waits for a line of input: the native program, on pipes,
is given one line only when it is blocked waiting for standard input, in a
read of it or in a wait for it to become readable, which /proc/PID/syscall
shows (x86-64 numbers: the native program of this machine). Everything it wrote before a read has reached the
pipe by then (its input is tied to its output), so the output falls into
the pieces written between reads."""

import array
import fcntl
import os
import subprocess
import sys
import termios

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shop_child import Child  # noqa: E402

READ = "0"
WAITS = {"7", "23", "270", "271"}  # poll, select, pselect6, ppoll
# How often a wait looks whether the program has blocked.
STEP = 0.002


def blocked_reading(pid):
    try:
        with open("/proc/%d/syscall" % pid) as syscall:
            fields = syscall.read().split()
    except OSError:
        return False
    if len(fields) < 2:
        return False
    # Its output is drained all along, so a wait can only be one for input.
    return fields[0] in WAITS or (fields[0] == READ and int(fields[1], 16) == 0)


def chunks_between_reads(shop, lines):
    """Runs SHOP, giving it LINES (bytes, each with its line break) one at a
    time. Returns the output written before the first line, between lines
    and after the last, and whether the program was still reading when the
    lines ran out (the run then ends with the input)."""
    chunks, chunk = [], b""

    def take(data):
        nonlocal chunk
        chunk += data

    child = Child([shop], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                  stderr=subprocess.DEVNULL)
    process = child.process
    child.read(process.stdout.fileno(), take)
    unread = array.array("i", [0])

    def taken():
        fcntl.ioctl(process.stdin.fileno(), termios.FIONREAD, unread)
        return unread[0] == 0

    try:
        ended_in_read = False
        for line in lines:
            if not child.wait_until(lambda: blocked_reading(process.pid), "waiting for a read", STEP):
                break
            child.drain()
            chunks.append(chunk)
            chunk = b""
            process.stdin.write(line)
            process.stdin.flush()
            # Until the line is taken, the program may still show the old wait.
            child.wait_until(taken, "waiting for it to take the line %r" % line, STEP)
        else:
            ended_in_read = child.wait_until(lambda: blocked_reading(process.pid),
                                             "waiting for a read or the end", STEP)
        process.stdin.close()
        child.wait_for_end()
    except RuntimeError as error:
        raise RuntimeError("%s, %s; it wrote %r" % (shop, error, chunk[-300:])) from None
    finally:
        if process.poll() is None:
            child.kill()
    chunks.append(chunk)
    return [piece.decode("utf-8") for piece in chunks], ended_in_read
