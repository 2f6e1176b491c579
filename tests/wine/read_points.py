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
import termios
import time

READ = "0"
WAITS = {"7", "23", "270", "271"}  # poll, select, pselect6, ppoll
DEADLINE = 60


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
    process = subprocess.Popen([shop], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    os.set_blocking(process.stdout.fileno(), False)
    chunks, chunk = [], b""

    def drain():
        nonlocal chunk
        while True:
            try:
                data = os.read(process.stdout.fileno(), 65536)
            except BlockingIOError:
                return
            if not data:
                return
            chunk += data

    def wait_for_read():
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline:
            if process.poll() is not None:
                return False
            if blocked_reading(process.pid):
                return True
            drain()
            time.sleep(0.002)
        process.kill()
        raise RuntimeError("%s neither read nor ended within %d s; it wrote %r"
                           % (shop, DEADLINE, chunk[-300:]))

    def wait_until_taken():
        deadline = time.monotonic() + DEADLINE
        unread = array.array("i", [0])
        while time.monotonic() < deadline and process.poll() is None:
            fcntl.ioctl(process.stdin.fileno(), termios.FIONREAD, unread)
            if unread[0] == 0:
                return
            drain()
            time.sleep(0.002)

    ended_in_read = False
    for line in lines:
        if not wait_for_read():
            break
        drain()
        chunks.append(chunk)
        chunk = b""
        process.stdin.write(line)
        process.stdin.flush()
        # Until the line is taken, the program may still show the old wait.
        wait_until_taken()
    else:
        ended_in_read = wait_for_read()
    process.stdin.close()
    process.wait(timeout=DEADLINE)
    os.set_blocking(process.stdout.fileno(), True)
    chunk += process.stdout.read()
    chunks.append(chunk)
    return [piece.decode("utf-8") for piece in chunks], ended_in_read
