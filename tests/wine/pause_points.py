# SPDX-License-Identifier: MIT
"""Where the shop waits for a key, from the native program itself.

On a pipe the native pause writes nothing and reads nothing, so its
transcript does not show where it pauses. With standard input a terminal it
does: it reads a key there, with the terminal out of line mode. So the native
program runs with its input on a pseudo-terminal (not its controlling one)
and its output on a pipe, and is given, whenever it is blocked reading, a key
when the terminal is out of line mode and the next line of the input when
not; once the lines have run out, each line read gets the end of input. What
it has written by each read at a pause, less what its pauses wrote, is where
that pause stands in the transcript.

The terminal passes every byte of the transcripts' inputs as typed: no
signal keys, no editing keys, no carriage return made a line feed; Ctrl-D
alone ends a line without a line feed, or the input.

usage as a program: pause_points.py NATIVE_SHOP INPUT OUTPUT
prints OUTPUT, the transcript of INPUT, as the Windows program writes it to
a pipe or a file: with the command processor's pause prompt where the shop
pauses, and without form feeds (it clears the screen with "cls", which
writes nothing there)."""

import os
import subprocess
import sys
import termios

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import read_points  # noqa: E402
from shop_child import Child  # noqa: E402

# What Wine's command processor writes while PAUSE waits, with no line break.
WINDOWS_PAUSE_PROMPT = "Press any key to continue... "
KEY = b"x"
END_OF_INPUT = b"\x04"


def _typed_as_is(terminal):
    attributes = termios.tcgetattr(terminal)
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = attributes
    iflag &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON | termios.ISTRIP)
    lflag |= termios.ICANON
    lflag &= ~(termios.ECHO | termios.ISIG | termios.IEXTEN)
    for name in ("VERASE", "VKILL", "VEOL", "VEOL2"):
        cc[getattr(termios, name)] = b"\0"  # no such byte in any input
    cc[termios.VEOF] = END_OF_INPUT
    termios.tcsetattr(terminal, termios.TCSANOW,
                      [iflag, oflag, cflag, lflag, ispeed, ospeed, cc])


def _reads_so_far(pid):
    try:
        with open("/proc/%d/io" % pid) as io:
            for line in io:
                if line.startswith("syscr:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def pauses_in_run(shop, lines):
    """Runs SHOP on LINES (bytes, each with its line break but perhaps the
    last) as above. Returns what it wrote and, for each read at a pause, how
    many bytes it had written by then."""
    master, terminal = os.openpty()
    _typed_as_is(terminal)
    written, at_pauses = b"", []

    def take(data):
        nonlocal written
        written += data

    child = Child([shop], stdin=terminal, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    process = child.process
    child.read(process.stdout.fileno(), take)
    # Nothing is echoed; whatever comes is dropped.
    child.read(master, lambda data: None, held=True)

    def wait_until(condition, what):
        return child.wait_until(condition, what, read_points.STEP)

    remaining = list(lines)
    try:
        while wait_until(lambda: read_points.blocked_reading(process.pid),
                         "waiting for a read or the end"):
            child.drain()
            if not termios.tcgetattr(terminal)[3] & termios.ICANON:
                at_pauses.append(len(written))
                typed = KEY
            elif remaining:
                line = remaining.pop(0)
                typed = line if line.endswith(b"\n") else line + END_OF_INPUT
            else:
                typed = END_OF_INPUT
            before = _reads_so_far(process.pid)
            if before is None:
                raise RuntimeError("/proc/%d/io shows no reads" % process.pid)
            os.write(master, typed)
            # Blocked in the same read until it returns with what was typed.
            wait_until(lambda: (_reads_so_far(process.pid) or 0) > before,
                       "waiting for it to take what was typed")
        child.wait_for_end()
    except RuntimeError as error:
        raise RuntimeError("%s, %s; it wrote %r" % (shop, error, written[-300:])) from None
    finally:
        if process.poll() is None:
            child.kill()
        os.close(master)
        os.close(terminal)
    return written, at_pauses


def pause_offsets(shop, lines, transcript):
    """The offsets in TRANSCRIPT (bytes: what SHOP writes on pipes for
    LINES) at which SHOP pauses. What each pause writes itself is found, and
    must be the same at every pause: some text before the key, some after."""
    written, at_pauses = pauses_in_run(shop, lines)
    if not at_pauses:
        if written != transcript:
            raise RuntimeError("%s with a terminal for input writes other than its transcript "
                               "and never pauses" % shop)
        return []
    first = at_pauses[0]
    common = 0
    while common < first and written[common:common + 1] == transcript[common:common + 1]:
        common += 1
    before_key = written[common:first]
    extra, left = divmod(len(written) - len(transcript), len(at_pauses))
    after_key_length = extra - len(before_key)
    if left or after_key_length < 0:
        raise RuntimeError("%s: its %d pauses do not each write the same text"
                           % (shop, len(at_pauses)))
    after_key = written[first:first + after_key_length]
    offsets = [at - (i + 1) * len(before_key) - i * after_key_length
               for i, at in enumerate(at_pauses)]
    if with_pause_text(transcript, offsets, before_key + after_key) != written:
        raise RuntimeError("%s with a terminal for input writes other than its transcript with "
                           "%r %r at its pauses, at %s" % (shop, before_key, after_key, offsets))
    return offsets


def with_pause_text(transcript, offsets, text):
    """TRANSCRIPT with TEXT at each of the OFFSETS."""
    pieces, previous = [], 0
    for offset in offsets:
        pieces += [transcript[previous:offset], text]
        previous = offset
    return type(transcript)().join(pieces) + transcript[previous:]


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: pause_points.py NATIVE_SHOP INPUT OUTPUT")
    shop, input_path, output_path = sys.argv[1:]
    with open(input_path, "rb") as source:
        lines = source.read().splitlines(keepends=True)
    with open(output_path, "rb") as out:
        transcript = out.read()
    offsets = pause_offsets(os.path.abspath(shop), lines, transcript)
    expected = with_pause_text(transcript, offsets, WINDOWS_PAUSE_PROMPT.encode())
    expected = expected.replace(b"\f", b"")
    sys.stdout.buffer.write(expected)


if __name__ == "__main__":
    main()
