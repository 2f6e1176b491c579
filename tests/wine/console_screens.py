#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows program at a console: runs the .exe under Wine on a
pseudo-terminal, where Wine's console draws the screen with control
sequences, and checks every screen a user sees against the whole-run
transcripts (tests/transcripts), whose screens are separated by form feeds.

Two ways of giving the input:
- from a file (standard input redirected, the console only shows): the run
  goes straight through. Every screen, as it stood just before the console
  was cleared, must be exactly its text from the transcript: text the shop
  still held when it asked for a clear would come out on the next screen.
- typed at the console, one line whenever the shop waits for it, a key at
  every pause: at each wait the screen must be exactly what the transcript
  has shown of that screen so far, with the typed answers echoed where they
  were read.

Where the shop waits for a line comes from the native program run on the
same input through pipes, a line at a time (tests/wine/read_points.py): the
reads are the same on every platform, and the bytes it writes must be the
transcript's. Where it waits for a key comes from the native program too,
run with its input on a terminal (tests/wine/pause_points.py). There the
command processor writes its own prompt, PAUSE_PROMPT, and no line break.

usage: console_screens.py NATIVE_SHOP SHOP_EXE TRANSCRIPT_DIR WORK_DIR
The Wine prefix in WORK_DIR/wineprefix must be ready and its server running
(tests/wine/wine_prefix.sh).
"""

import codecs
import concurrent.futures
import fcntl
import os
import re
import struct
import sys
import termios

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pause_points  # noqa: E402
import read_points  # noqa: E402
from shop_child import Child, GaveUp  # noqa: E402

PAUSE_PROMPT = pause_points.WINDOWS_PAUSE_PROMPT
ROWS, COLUMNS = 50, 200
KEY_FOR_PAUSE = b"x"


class Terminal:
    """The part of a VT100-style terminal that Wine's console uses: text,
    line breaks, cursor moves and erasing. Anything else is reported, so a
    screen is never guessed at."""

    def __init__(self, rows=ROWS, columns=COLUMNS):
        self.rows, self.columns = rows, columns
        self.cells = [[" "] * columns for _ in range(rows)]
        self.row = self.column = 0
        self.wrap_pending = False
        self.pending = ""

    def screen(self):
        """The visible text: one string a row, blanks at the end dropped, and
        no empty rows after the last written one."""
        lines = ["".join(cells).rstrip() for cells in self.cells]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def feed(self, text):
        self.pending += text
        while self.pending:
            used = self._step(self.pending)
            if used == 0:
                return  # an unfinished control sequence: wait for the rest
            self.pending = self.pending[used:]

    def _line_feed(self):
        if self.row == self.rows - 1:
            del self.cells[0]
            self.cells.append([" "] * self.columns)
        else:
            self.row += 1

    def _step(self, text):
        char = text[0]
        if char == "\x1b":
            return self._escape(text)
        self.wrap_pending = self.wrap_pending and char >= " "
        if char == "\r":
            self.column = 0
        elif char == "\n":
            self._line_feed()
        elif char == "\b":
            self.column = max(0, self.column - 1)
        elif char == "\t":
            self.column = min(self.columns - 1, (self.column // 8 + 1) * 8)
        elif char == "\a":
            pass
        elif char < " ":
            raise ValueError("unexpected control character %r" % char)
        else:
            if self.wrap_pending:
                self.column = 0
                self._line_feed()
                self.wrap_pending = False
            self.cells[self.row][self.column] = char
            if self.column == self.columns - 1:
                self.wrap_pending = True
            else:
                self.column += 1
        return 1

    def _escape(self, text):
        if len(text) < 2:
            return 0
        if text[1] == "]":  # a window title: nothing on the screen
            end = re.match(r"\x1b\][^\x07\x1b]*(\x07|\x1b\\)", text)
            return end.end() if end else 0
        if text[1] != "[":
            raise ValueError("unexpected escape sequence %r" % text[:8])
        match = re.match(r"\x1b\[([?]?)([0-9;]*)([@-~])", text)
        if not match:
            if re.fullmatch(r"\x1b\[[?]?[0-9;]*", text):
                return 0
            raise ValueError("unexpected control sequence %r" % text[:12])
        private, parameters, final = match.groups()
        numbers = [int(p) if p else 0 for p in parameters.split(";")] if parameters else []

        def number(index, default):
            return numbers[index] if len(numbers) > index and numbers[index] else default

        self.wrap_pending = False
        if private:
            if final not in "hl":
                raise ValueError("unexpected control sequence %r" % match.group(0))
        elif final in "Hf":
            self.row = min(self.rows, number(0, 1)) - 1
            self.column = min(self.columns, number(1, 1)) - 1
        elif final == "A":
            self.row = max(0, self.row - number(0, 1))
        elif final == "B":
            self.row = min(self.rows - 1, self.row + number(0, 1))
        elif final == "C":
            self.column = min(self.columns - 1, self.column + number(0, 1))
        elif final == "D":
            self.column = max(0, self.column - number(0, 1))
        elif final == "G":
            self.column = min(self.columns, number(0, 1)) - 1
        elif final == "d":
            self.row = min(self.rows, number(0, 1)) - 1
        elif final == "K":
            mode = number(0, 0)
            line = self.cells[self.row]
            start, end = {0: (self.column, self.columns), 1: (0, self.column + 1)}.get(
                mode, (0, self.columns))
            line[start:end] = [" "] * (end - start)
        elif final == "J":
            mode = number(0, 0)
            if mode == 0:
                self.cells[self.row][self.column:] = [" "] * (self.columns - self.column)
                rows = range(self.row + 1, self.rows)
            elif mode == 1:
                self.cells[self.row][: self.column + 1] = [" "] * (self.column + 1)
                rows = range(0, self.row)
            else:
                rows = range(self.rows)
            for row in rows:
                self.cells[row] = [" "] * self.columns
        elif final == "X":
            count = min(number(0, 1), self.columns - self.column)
            self.cells[self.row][self.column : self.column + count] = [" "] * count
        elif final == "m":
            pass  # colours: not part of the text
        else:
            raise ValueError("unexpected control sequence %r" % match.group(0))
        return match.end()


def layout(text):
    """The rows a text fills on a blank screen wide enough for its lines."""
    lines = [line.expandtabs(8).rstrip() for line in text.split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def transcript(native, transcripts, name):
    """A transcript's input lines, its expected output (text), and the
    offsets in that output where the shop waits for a key, as the native
    program shows them."""
    with open(os.path.join(transcripts, name + ".in"), "rb") as source:
        lines = source.read().splitlines(keepends=True)
    with open(os.path.join(transcripts, name + ".out"), "rb") as out:
        output = out.read()
    offsets = pause_points.pause_offsets(native, lines, output)
    return (lines, output.decode("utf-8"),
            [len(output[:offset].decode("utf-8")) for offset in offsets])


def show(lines):
    return "\n".join("  |%s" % line for line in lines) or "  (blank)"


class ConsoleRun:
    """The .exe under Wine with its output on a new pseudo-terminal, and a
    model of that terminal fed with everything Wine's console draws."""

    def __init__(self, exe, work, stdin_path=None):
        self.terminal = Terminal()
        self.raw = b""
        # The updates that ended (each closed by showing the cursor again)
        # since `take_states` last took them.
        self.states = []
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.master = master
        self.errors_path = work + ".err"
        stdin = open(stdin_path, "rb") if stdin_path else slave
        environment = dict(os.environ, TERM="xterm")
        with open(self.errors_path, "wb") as errors:
            self.child = Child(
                ["wine", exe], output_files=[self.errors_path], wine_prefix=environment["WINEPREFIX"],
                stdin=stdin, stdout=slave, stderr=errors, env=environment,
                cwd=os.path.dirname(work), preexec_fn=lambda: fcntl.ioctl(1, termios.TIOCSCTTY, 0))
        self.process = self.child.process
        if stdin_path:
            stdin.close()
        os.close(slave)
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.child.read(master, self._feed)

    def _feed(self, data):
        self.raw += data
        text = self.decoder.decode(data)
        # Wine's console hides the cursor while it draws and shows it when
        # the screen is up to date: those are the states a user can see.
        for piece in re.split(r"(\x1b\[\?25h)", text):
            self.terminal.feed(piece)
            if piece == "\x1b[?25h":
                self.states.append(self.terminal.screen())

    def take_states(self):
        states, self.states = self.states, []
        return states

    def reads_keys(self):
        """Whether Wine's console has taken the terminal: it does so only
        when the first read begins, and a key typed before then is the
        terminal's line editing, which Wine's console takes for other keys."""
        local_modes = termios.tcgetattr(self.master)[3]
        return not local_modes & (termios.ICANON | termios.ECHO)

    def send(self, data):
        os.write(self.master, data)

    def finish(self):
        """Reads until the run has ended and the console has closed; returns
        the states seen and the exit status, or None with why it was given up."""
        try:
            status = self.child.wait_for_end("waiting for the run to end")
            why = None
        except GaveUp as error:
            self.child.kill()
            status, why = None, str(error)
        os.close(self.master)
        return self.take_states(), status, why

    def kill(self):
        self.child.kill()

    def errors(self):
        with open(self.errors_path, "rb") as errors:
            return errors.read()

    def save_raw(self, path):
        with open(path, "wb") as raw:
            raw.write(self.raw)


def check_end(run, status, why, problems):
    if status is None:
        problems.append("the run did not end: %s; the screen showed:\n%s"
                        % (why, show(run.terminal.screen())))
    elif status != 208:
        problems.append("exit status %s, expected 208" % status)
    errors = run.errors()
    if errors:
        problems.append("standard error is not empty: %r" % errors[:500])


def check_from_file(native, exe, transcripts, runs, name):
    """Input from the file: the screens as they stood before each clear."""
    _, output, pauses = transcript(native, transcripts, name)
    with_pauses = pause_points.with_pause_text(output, pauses, PAUSE_PROMPT)
    expected = [layout(screen) for screen in with_pauses.split("\f")]
    # A screen with nothing on it cannot be told from the clearing itself.
    expected = [screen for screen in expected if screen]
    work = os.path.join(runs, name + ".file")
    run = ConsoleRun(exe, work, os.path.join(transcripts, name + ".in"))
    states, status, why = run.finish()
    run.save_raw(work + ".raw")
    problems = []
    check_end(run, status, why, problems)
    # Each time the console goes blank, what it showed just before is a
    # screen; so is what it shows at the end.
    shown, previous = [], []
    for state in states + [run.terminal.screen()]:
        if not state and previous:
            shown.append(previous)
        previous = state
    if previous:
        shown.append(previous)
    for index in range(max(len(expected), len(shown))):
        want = expected[index] if index < len(expected) else None
        got = shown[index] if index < len(shown) else None
        if want != got:
            problems.append(
                "screen %d of %d before it was cleared:\n%s\nexpected:\n%s"
                % (index + 1, len(expected), show(got) if got is not None else "  (none)",
                   show(want) if want is not None else "  (none)"))
            break
    return problems


def typed_events(native, transcripts, name):
    """What a user sees and does when typing the input: ("text", s),
    ("clear",), ("pause",) and ("line", s), or None where the input cannot
    be typed as it stands (it does not end at checkout, or holds keys a
    console would take as editing keys)."""
    lines, output, pauses = transcript(native, transcripts, name)
    if not lines or any(not line.endswith(b"\n") for line in lines):
        return None
    typed = [line.rstrip(b"\r\n") for line in lines]
    if any(not re.fullmatch(rb"[\t -~]*", line) for line in typed):
        return None
    chunks, ended_in_read = read_points.chunks_between_reads(native, lines)
    if "".join(chunks) != output:
        raise RuntimeError("%s: the native program does not write the transcript's output"
                           % name)
    if ended_in_read:
        return None  # the input ends before checkout
    breaks = {point: [("pause",)] for point in pauses}
    offset = 0
    for index, chunk in enumerate(chunks[:-1]):
        offset += len(chunk)
        # A read follows a prompt, a pause other text: never both at once.
        # A line of blanks is read on from where it ends, with no output.
        if ("pause",) in breaks.get(offset, []):
            raise RuntimeError("%s: a pause and a read at offset %d of the output"
                               % (name, offset))
        breaks.setdefault(offset, []).append(("line", typed[index].decode()))
    events, previous = [], 0
    for point in sorted(set(breaks) | {len(output)}):
        for piece in re.split(r"(\f)", output[previous:point]):
            if piece == "\f":
                events.append(("clear",))
            elif piece:
                events.append(("text", piece))
        events += breaks.get(point, [])
        previous = point
    return events


def wait_for_screen(run, want, what, passing=False):
    """Reads what the console draws until it shows WANT (and reads keys);
    with PASSING, a state drawn on the way counts too. Returns whether it
    did; raises GaveUp when the run shows it never will."""
    def shown():
        drawn = run.take_states()
        return ((passing and want in drawn)
                or (run.terminal.screen() == want and run.reads_keys()))
    return run.child.wait_until(shown, what)


def check_typed(native, exe, transcripts, runs, name):
    events = typed_events(native, transcripts, name)
    if events is None:
        return None
    work = os.path.join(runs, name + ".typed")
    run = ConsoleRun(exe, work)
    problems = []
    screen_text = ""
    waits = 0

    def wait(what, passing=False):
        want = layout(screen_text)
        try:
            if wait_for_screen(run, want, "waiting for the screen", passing):
                return True
            why = "the run ended"
        except GaveUp as error:
            why = str(error)
        problems.append("%s: %s; the screen showed:\n%s\nexpected:\n%s"
                        % (what, why, show(run.terminal.screen()), show(want)))
        return False

    for event in events:
        if event[0] == "text":
            screen_text += event[1]
        elif event[0] == "clear":
            screen_text = ""
        elif event[0] == "pause":
            waits += 1
            screen_text += PAUSE_PROMPT
            if not wait("wait %d, for a key" % waits):
                break
            run.send(KEY_FOR_PAUSE)
        else:
            waits += 1
            if not wait("wait %d, for a line" % waits):
                break
            run.send(event[1].encode() + b"\r")
            # The console echoes the line where it was read. Once it has, the
            # shop has the line: a screen the same as the one before (a junk
            # answer draws its screen again) cannot be taken for the next wait.
            # Wine's console echoes a tab in caret notation, as "^I".
            screen_text += event[1].replace("\t", "^I") + "\n"
            if not wait("the line %r typed at wait %d" % (event[1], waits), passing=True):
                break
    if problems:
        run.kill()
    _, status, why = run.finish()
    run.save_raw(work + ".raw")
    if not problems:
        check_end(run, status, why, problems)
        want = layout(screen_text)
        if run.terminal.screen() != want:
            problems.append("the last screen showed:\n%s\nexpected:\n%s"
                            % (show(run.terminal.screen()), show(want)))
    return problems


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: console_screens.py NATIVE_SHOP SHOP_EXE TRANSCRIPT_DIR WORK_DIR")
    native, exe, transcripts, work = (os.path.abspath(arg) for arg in sys.argv[1:])
    runs = os.path.join(work, "console-runs")
    os.makedirs(runs, exist_ok=True)
    names = sorted(f[:-3] for f in os.listdir(transcripts) if f.endswith(".in"))
    # Most of a run is spent waiting for Wine to start a command processor.
    at_once = min(4, 2 * len(os.sched_getaffinity(0)))
    results = {}
    with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
        futures = {}
        for name in names:
            futures[pool.submit(check_from_file, native, exe, transcripts, runs, name)] = (name, "file")
            futures[pool.submit(check_typed, native, exe, transcripts, runs, name)] = (
                name, "typed")
        for future in concurrent.futures.as_completed(futures):
            try:
                results[futures[future]] = future.result()
            except (ValueError, RuntimeError) as error:  # a drawing or a run beyond the model
                results[futures[future]] = [str(error)]
    failed = typed = 0
    for (name, way), problems in sorted(results.items()):
        if problems is None:
            continue
        typed += way == "typed"
        if problems:
            failed += 1
            print("FAIL %s, input %s:" % (name, "typed" if way == "typed" else "from the file"))
            for problem in problems:
                print(problem)
    print("Wine console: %d transcripts from the file, %d typed, %d failed"
          % (len(names), typed, failed))
    sys.exit(1 if failed or not names else 0)


if __name__ == "__main__":
    main()
