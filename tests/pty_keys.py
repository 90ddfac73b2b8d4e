#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Types keys at a program on a real terminal: a new pseudo-terminal in
canonical mode, with Linux's default settings and IUTF8, as a UTF-8 terminal
has them. Writes to standard output all the terminal showed (the echo of the
keys and the program's output) and exits with the program's status, or
128 + N when signal N ended it, as a shell tells it.

    pty_keys.py PROGRAM [ARGS...] <KEYS
    pty_keys.py --timed PROGRAM [ARGS...] <TIMED_KEYS

The keys are the bytes the terminal sends, read from standard input. They
are typed once the program has written something (its prompt), as a person
types at a prompt: a Ctrl-C typed before the program has its terminal would
reach no program. Without --timed they are typed at once: however many
there are, they go in as the terminal takes them, while what it shows is
read. With --timed, standard input is a JSON array of keys, each
{"pause": MS, "text": TEXT}: TEXT (as UTF-8) is typed MS milliseconds after
the key before it (the first, after the prompt), and not before the program
has done what that key made it do: the terminal has shown nothing new for
QUIET_SECONDS since that key and the program waits for input, or has
ended; after a key that ends a line (Enter, Ctrl-D), only once the program
has also read since, or ended, as the terminal takes a key a moment after
it is typed, and a busy machine can make that moment longer than any
quiet time. Keys left when it has ended reach no program. A program still
running after ten seconds (from its last key, with --timed) is killed
(status 137).
"""
import json
import os
import pty
import resource
import select
import signal
import sys
import termios
import time

LIMIT_SECONDS = 10
QUIET_SECONDS = 0.02
# Linux's IUTF8, which Python's termios names only from 3.13 on.
IUTF8 = getattr(termios, "IUTF8", 0o40000)


def state_of(pid):
    """The process's state, as Linux tells it (S sleeps, Z has ended), or X
    once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, IndexError):
        return "X"


def asleep_or_ended(pid):
    """Whether the process waits (sleeps) or has ended."""
    return state_of(pid) in ("S", "Z", "X")


def reads_of(pid):
    """How many reads the process has finished (Linux's syscr), or None once
    it has ended."""
    if state_of(pid) in ("Z", "X"):
        return None
    try:
        with open(f"/proc/{pid}/io", encoding="ascii") as io:
            return next(int(line.split()[1]) for line in io if line.startswith("syscr:"))
    except (FileNotFoundError, ProcessLookupError):
        return None


def read_since(pid, before):
    """Whether the process has finished more than `before` reads, or ended."""
    now = reads_of(pid)
    return now is None or now > before


def ends_line(text, attributes):
    """Whether typing `text` ends a line in canonical mode: a newline, a
    carriage return (ICRNL) or the end-of-file character."""
    return any(end in text for end in (b"\n", b"\r", attributes[6][termios.VEOF]))


def main():
    arguments = sys.argv[1:]
    timed = arguments[:1] == ["--timed"]
    if timed:
        arguments = arguments[1:]
    if not arguments:
        sys.exit("usage: pty_keys.py [--timed] PROGRAM [ARGS...] <KEYS")
    if timed:
        keys = [(key["pause"] / 1000, key["text"].encode("utf-8")) for key in json.load(sys.stdin)]
    else:
        keys = [(0.0, sys.stdin.buffer.read())]
    pid, terminal = pty.fork()
    if pid == 0:
        # A program that Ctrl-\ ends leaves no core file behind.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        os.execvp(arguments[0], arguments)

    attributes = termios.tcgetattr(terminal)
    attributes[0] |= IUTF8
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)

    shown = b""
    typed_at = None  # when the last key was typed (at first, the prompt shown)
    shown_at = 0.0   # when the terminal last showed something
    pending = b""    # the bytes of the keys due and not yet typed
    read_before = None  # after a key that ends a line: the reads finished before it
    deadline = time.monotonic() + LIMIT_SECONDS
    while True:
        now = time.monotonic()
        if typed_at is not None and keys and not pending and now >= typed_at + keys[0][0]:
            if not timed or (now - max(shown_at, typed_at) >= QUIET_SECONDS and asleep_or_ended(pid)
                             and (read_before is None or read_since(pid, read_before))):
                pending = keys.pop(0)[1]
                typed_at = now
                if timed:
                    deadline = now + LIMIT_SECONDS
                    read_before = reads_of(pid) if ends_line(pending, attributes) else None
        left = deadline - now
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            break
        if typed_at is not None and keys and not pending:
            left = min(left, max(typed_at + keys[0][0] - now, 0.001))
        ready, writable, _ = select.select([terminal], [terminal] if pending else [], [], left)
        if writable:
            pending = pending[os.write(terminal, pending[:4096]):]
        if not ready:
            continue
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the program has closed the terminal
            break
        if not chunk:
            break
        shown_at = time.monotonic()
        if typed_at is None:
            typed_at = shown_at
        shown += chunk
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(shown)
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    sys.exit(os.WEXITSTATUS(status))


if __name__ == "__main__":
    main()
