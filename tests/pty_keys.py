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
the key before it (the first, after the prompt). Keys left when the program
has ended reach no program. A program still running after ten seconds (from
its last key, with --timed) is killed (status 137).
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
# Linux's IUTF8, which Python's termios names only from 3.13 on.
IUTF8 = getattr(termios, "IUTF8", 0o40000)


def main():
    arguments = sys.argv[1:]
    timed = arguments[:1] == ["--timed"]
    if timed:
        arguments = arguments[1:]
    if not arguments:
        sys.exit("usage: pty_keys.py [--timed] PROGRAM [ARGS...] <KEYS")
    if timed:
        # (seconds after the prompt, bytes), a key each
        schedule, at = [], 0.0
        for key in json.load(sys.stdin):
            at += key["pause"] / 1000
            schedule.append((at, key["text"].encode("utf-8")))
    else:
        schedule = [(0.0, sys.stdin.buffer.read())]
    pid, terminal = pty.fork()
    if pid == 0:
        # A program that Ctrl-\ ends leaves no core file behind.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        os.execvp(arguments[0], arguments)

    attributes = termios.tcgetattr(terminal)
    attributes[0] |= IUTF8
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)

    shown = b""
    prompted = None  # when the program first wrote
    pending = b""    # the bytes of the keys due and not yet typed
    deadline = time.monotonic() + LIMIT_SECONDS
    while True:
        now = time.monotonic()
        while prompted is not None and schedule and prompted + schedule[0][0] <= now:
            pending += schedule.pop(0)[1]
        left = deadline - now
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            break
        if prompted is not None and schedule:
            left = min(left, prompted + schedule[0][0] - now)
        ready, writable, _ = select.select([terminal], [terminal] if pending else [], [], max(left, 0))
        if writable:
            typed = os.write(terminal, pending[:4096])
            pending = pending[typed:]
            if timed:
                deadline = time.monotonic() + LIMIT_SECONDS
        if not ready:
            continue
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the program has closed the terminal
            break
        if not chunk:
            break
        if prompted is None:
            prompted = time.monotonic()
        shown += chunk
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(shown)
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    sys.exit(os.WEXITSTATUS(status))


if __name__ == "__main__":
    main()
