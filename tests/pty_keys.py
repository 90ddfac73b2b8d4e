#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Types keys at a program on a real terminal: a new pseudo-terminal in
canonical mode, with Linux's default settings and IUTF8, as a UTF-8 terminal
has them. Writes to standard output all the terminal showed (the echo of the
keys and the program's output) and exits with the program's status, or
128 + N when signal N ended it, as a shell tells it.

    pty_keys.py KEYS_HEX PROGRAM [ARGS...]

The keys are given as the bytes the terminal sends (hex). They are typed
at once when the program has written something (its prompt), as a person
types at a prompt: a Ctrl-C typed before the program has its terminal would
reach no program. A program still running after ten seconds is killed
(status 137).
"""
import os
import pty
import select
import signal
import sys
import termios
import time

LIMIT_SECONDS = 10
# Linux's IUTF8, which Python's termios names only from 3.13 on.
IUTF8 = getattr(termios, "IUTF8", 0o40000)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: pty_keys.py KEYS_HEX PROGRAM [ARGS...]")
    keys = bytes.fromhex(sys.argv[1])
    pid, terminal = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[2], sys.argv[2:])

    attributes = termios.tcgetattr(terminal)
    attributes[0] |= IUTF8
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)

    shown = b""
    deadline = time.monotonic() + LIMIT_SECONDS
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            break
        ready, _, _ = select.select([terminal], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the program has closed the terminal
            break
        if not chunk:
            break
        if not shown:
            os.write(terminal, keys)
        shown += chunk
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(shown)
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    sys.exit(os.WEXITSTATUS(status))


if __name__ == "__main__":
    main()
