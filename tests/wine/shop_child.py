# SPDX-License-Identifier: MIT
"""The shop as a child of the Wine drivers (the .exe under Wine, or this
machine's own program that shows where the shop reads and pauses): started,
its output drained, and waited for by one rule, the C++ harness's
(tests/support/shop_child.hpp, its limits in tests/support/waits.hpp). A wait
ends when its condition holds or when the child has ended and closed its
streams, and gives up only when the child shows that it never will:
- nothing has moved on any of its streams for IDLE_LIMIT seconds while every
  process it depends on slept or stood stopped whenever it was looked at,
  using next to no processor time (BACKGROUND);
- or its own processes have used SPIN_LIMIT seconds of processor time without
  anything moving.
No wait has a deadline on the clock: a loaded machine, or a fresh one where
Wine starts for the first time and reads everything from the disk, only makes
a wait longer, since a process that runs, waits for the processor or waits
for the disk is never idle.

Under Wine, a run's own processes are those of its session (the program and
the console and command processors Wine starts for it), and the processes it
depends on are every process of its Wine prefix, the server and Wine's own
services among them, which every run shares. The figures come from Linux's
/proc (tests/support/process_watch.hpp reads the same)."""

import os
import select
import signal
import subprocess
import sys
import threading
import time

# A child that has moved nothing for this long while all it depends on slept
# waits for what the driver has not given it: the C++ harness's quiet
# period, made longer for the many processes of a Wine prefix. Within the
# runs of the Windows console stage that passed, no wait saw its processes
# quiet for more than one look (below) at a time.
IDLE_LIMIT = 5.0
# Wine's server and services wake on timers of their own now and then, a
# processor tick every few seconds in all: processes that sleep whenever
# they are looked at and use less than this share of one processor are idle.
BACKGROUND = 0.02
# Processor time a run's own processes may use without writing anything:
# between two moves of a run that passed they were seen to use at most
# 0.06 s, the start of a screen command's command processor included, and
# a first start on a fresh machine may take many times that.
SPIN_LIMIT = 30.0
# How often a wait looks at the processes: each look reads /proc.
LOOK_EVERY = 0.1
# A driver that could not look for this long was itself kept from the
# processor, and so may have been everything it watches: a machine that busy
# shows nothing by its quiet.
LOOKED_LONG_AGO = 0.3

_TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")
_ASLEEP = frozenset("STtZX")


class GaveUp(RuntimeError):
    """A wait that gave up: the child will not do what was waited for."""


def activity(pid):
    """(state, processor ticks, session) of a process from /proc/PID/stat,
    or None when it has gone."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as stat:
            text = stat.read()
    except OSError:
        return None
    # The command's name, in parentheses, may hold blanks and parentheses.
    fields = text[text.rfind(b")") + 2:].split()
    if len(fields) < 13:
        return None
    # state, ppid, pgrp, session, ..., utime (11), stime (12)
    return fields[0].decode(), int(fields[11]) + int(fields[12]), int(fields[3])


if activity(os.getpid()) is None:
    raise ImportError("the Wine drivers need Linux's /proc to watch their children")


class _Native:
    """This machine's own program: one process, which starts none."""

    def __init__(self, pid):
        self.pid = pid

    def look(self):
        """States and ticks of what the child depends on, and its own ticks."""
        found = activity(self.pid)
        if found is None:
            return "", 0, 0
        return found[0], found[1], found[1]


class _WinePrefix:
    """Every process of one Wine prefix: those whose environment names it,
    but the driver's own, which watches. One list for all the runs that
    share the prefix, made at most once a look; each process's environment
    is read once."""

    _all = {}
    _all_lock = threading.Lock()

    @classmethod
    def of(cls, prefix):
        with cls._all_lock:
            return cls._all.setdefault(prefix, cls(prefix))

    def __init__(self, prefix):
        self.mark = b"\0WINEPREFIX=" + os.fsencode(prefix) + b"\0"
        self.lock = threading.Lock()
        self.known = {}  # pid: whether it is one of the prefix's
        self.listed_at = None
        self.pids = []

    def _is_wine(self, pid):
        try:
            with open("/proc/%d/environ" % pid, "rb") as environ:
                return self.mark in b"\0" + environ.read() + b"\0"
        except OSError:
            return False

    def processes(self):
        with self.lock:
            now = time.monotonic()
            if self.listed_at is None or now - self.listed_at >= LOOK_EVERY:
                pids = [int(name) for name in os.listdir("/proc") if name.isdigit()]
                known = {pid: self.known[pid] if pid in self.known else self._is_wine(pid)
                         for pid in pids}
                self.known = known
                self.pids = [pid for pid, wine in known.items() if wine and pid != os.getpid()]
                self.listed_at = now
            return list(self.pids)


class _Wine:
    """A run under Wine: its own processes are its session's."""

    def __init__(self, pid, prefix):
        self.session = pid
        self.prefix = _WinePrefix.of(prefix)

    def look(self):
        states, ticks, own = "", 0, 0
        for pid in self.prefix.processes():
            found = activity(pid)
            if found is None:
                continue
            states += found[0]
            ticks += found[1]
            if found[2] == self.session:
                own += found[1]
        return states, ticks, own


class _Idleness:
    """What one wait has seen of the child's activity."""

    def __init__(self):
        self.since = self.last_look = None
        self.moved = None
        self.ticks_since = self.own_when_moved = None
        self.states = ""

    def verdict(self, child):
        """Why the wait gives up, or None while it goes on."""
        now = time.monotonic()
        if self.last_look is not None and now - self.last_look < LOOK_EVERY:
            return None
        states, ticks, own = child.watch.look()
        moved = child.moved()
        moved_more = moved != self.moved
        if moved_more or self.own_when_moved is None:
            self.moved = moved
            self.own_when_moved = own
        # A process that ends takes its time with it.
        self.own_when_moved = min(self.own_when_moved, own)
        asleep = all(state in _ASLEEP for state in states)
        if (self.last_look is None or not asleep or moved_more
                or now - self.last_look > LOOKED_LONG_AGO
                or ticks - self.ticks_since > 1 + BACKGROUND * (now - self.since) * _TICKS_PER_SECOND
                or ticks < self.ticks_since):
            self.since, self.ticks_since = now, ticks
        self.last_look, self.states = now, states
        if (own - self.own_when_moved) / _TICKS_PER_SECOND >= SPIN_LIMIT:
            return ("gave up: its processes used %.0f s of processor time without anything "
                    "moving (process states %s)" % (SPIN_LIMIT, states))
        if now - self.since >= IDLE_LIMIT:
            return ("gave up: for %.0f s nothing moved while it and every process it depends "
                    "on slept (process states %s)" % (IDLE_LIMIT, states or "none: ended"))
        return None


class Child:
    """A child process whose streams are drained by `read` and whose output
    files (OUTPUT_FILES: paths or descriptors) count as moving while they grow. WINE_PREFIX names
    the prefix of a run under Wine; without it the child is this machine's
    own program. The child starts in a session of its own; further arguments
    go to subprocess.Popen."""

    def __init__(self, argv, output_files=(), wine_prefix=None, **popen):
        self.process = subprocess.Popen(argv, start_new_session=True, **popen)
        self.readers = {}
        self.open = set()
        self.held = set()
        self.output_files = list(output_files)
        self.read_so_far = 0
        if wine_prefix:
            self.watch = _Wine(self.process.pid, wine_prefix)
        else:
            self.watch = _Native(self.process.pid)

    @property
    def pid(self):
        return self.process.pid

    def read(self, fd, sink, held=False):
        """Drains FD from now on: SINK takes each block read. HELD: the
        driver holds the other end itself (a terminal it keeps open), so the
        child's end does not wait for it to close."""
        os.set_blocking(fd, False)
        self.readers[fd] = sink
        self.open.add(fd)
        if held:
            self.held.add(fd)

    def moved(self):
        grown = 0
        for path in self.output_files:
            try:
                grown += os.stat(path).st_size
            except OSError:
                pass
        return self.read_so_far + grown

    def drain(self, timeout=0):
        """Reads what is ready, waiting up to TIMEOUT seconds for some."""
        if not self.open:
            if timeout:
                time.sleep(timeout)
            return
        ready, _, _ = select.select(list(self.open), [], [], timeout)
        for fd in ready:
            while fd in self.open:
                try:
                    data = os.read(fd, 65536)
                except BlockingIOError:
                    break
                except OSError:  # a terminal whose other side has closed
                    data = b""
                if not data:
                    self.open.discard(fd)
                    break
                self.read_so_far += len(data)
                self.readers[fd](data)

    def ended(self):
        """Whether the child has ended and every stream it wrote to is closed."""
        return self.process.poll() is not None and self.open <= self.held

    def wait_until(self, condition, what, step=LOOK_EVERY):
        """Drains and waits until CONDITION() holds (True) or the child has
        ended without it (False); raises GaveUp, saying WHAT was waited for,
        when the child shows it never will. STEP is the longest pause between
        two looks at CONDITION."""
        idleness = _Idleness()
        while True:
            self.drain()
            if condition():
                return True
            if self.ended():
                return condition()
            why = idleness.verdict(self)
            if why:
                raise GaveUp("%s: %s" % (what, why))
            self.drain(step)

    def wait_for_end(self, what="waiting for the end"):
        """Waits until the child has ended and closed its streams; returns its
        status."""
        self.wait_until(lambda: False, what)
        return self.process.wait()

    def kill(self):
        """Ends the child and every process of its session's group."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except OSError:
            pass
        self.process.wait()


def main():
    """usage: shop_child.py EXE [ARGUMENT...]
    Runs EXE under Wine, in the prefix that WINEPREFIX names, with this
    program's standard streams (its output and errors files), waits for it
    as above and exits with its status; a run given up on is ended, and why
    is written to standard error."""
    if len(sys.argv) < 2 or "WINEPREFIX" not in os.environ:
        sys.exit("usage: WINEPREFIX=PREFIX shop_child.py EXE [ARGUMENT...]")
    child = Child(["wine"] + sys.argv[1:], output_files=[1, 2],
                  wine_prefix=os.environ["WINEPREFIX"])
    try:
        status = child.wait_for_end("waiting for %s to end" % sys.argv[1])
    except GaveUp as error:
        child.kill()
        sys.stderr.write("shop_child.py: %s\n" % error)
        sys.exit(125)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
