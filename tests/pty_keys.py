#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Types keys at a program on a real terminal: a new pseudo-terminal in
canonical mode, with Linux's default settings and IUTF8, as a UTF-8 terminal
has them. Writes to standard output all the terminal showed (the echo of the
keys and the program's output) and exits with the program's status, or
128 + N when signal N ended it, as a shell tells it.

    pty_keys.py PROGRAM [ARGS...] <KEYS

The keys are the bytes the terminal sends, read from standard input. They
are typed at once when the program has written something (its prompt), as
a person types at a prompt: a Ctrl-C typed before the program has its
terminal would reach no program. However many there are, they go in as the
terminal takes them, while what it shows is read. A program still running
after ten seconds is killed (status 137).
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
    if len(sys.argv) < 2:
        sys.exit("usage: pty_keys.py PROGRAM [ARGS...] <KEYS")
    keys = sys.stdin.buffer.read()
    pid, terminal = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[1], sys.argv[1:])

    attributes = termios.tcgetattr(terminal)
    attributes[0] |= IUTF8
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)

    shown = b""
    typed = 0
    deadline = time.monotonic() + LIMIT_SECONDS
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            break
        typing = [terminal] if shown and typed < len(keys) else []
        ready, writable, _ = select.select([terminal], typing, [], left)
        if writable:
            typed += os.write(terminal, keys[typed:typed + 4096])
        if not ready:
            continue
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the program has closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(shown)
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    sys.exit(os.WEXITSTATUS(status))


if __name__ == "__main__":
    main()
