#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Uses the web page with a real screen reader, as a blind person would, and
checks that every prompt and every answer is spoken.

    xvfb-run -a dbus-run-session -- screen_reader.py --facts FACTS.json
        --page INDEX.html --browser NAME --orca ORCA --at-spi AT-SPI-BUS-LAUNCHER
        --openbox OPENBOX --xdotool XDOTOOL [--out DIR]

On the display and the session bus it is given (DISPLAY and
DBUS_SESSION_BUS_ADDRESS: xvfb-run and dbus-run-session make them), with a
window manager (openbox, which makes the browser's window the active one
as it opens, as a desktop does: with none, whether and when Orca learns
which window is active is left to chance), the accessibility bus
(at-spi2-core) and Orca, it opens the page from disk in
the browser (its program is the facts' browsers.NAME) and, typing keys as a
keyboard does (xdotool), holds ten dialogues in a row, taking the time a
person takes: it waits for the prompt to be spoken, types a number and
Enter, waits for the run to end (the focus on "Run again"), and presses
Enter to run again. One dialogue ends with a double press of Enter, as an
impatient person presses it: the second Enter, if it finds "Run again",
runs the program again, and then takes the place of the next one. Every
prompt and every answer must be among what Orca said. What Orca says is
read from its debug log as it writes it; it has no voice and no speech
server here, which changes nothing of what it says.
It starts every process it needs beyond the display and the bus, and ends
them all, and leaves nothing behind; with --out, what Orca said is kept in
DIR/NAME-speech.txt, and all its log in DIR/NAME-orca.log.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

NUMBERS = [-8, 3, -12, 0, 45, -7, 2147483647, -100, 9, -2147483648]
# The dialogue that ends with a double press of Enter, and the time between
# the two presses.
DOUBLE_ENTER = 4
DOUBLE_ENTER_MS = 200
# How long a spoken line may be awaited.
WAIT_SECONDS = 15
# How long the first prompt may be awaited: the browser starts, with a new
# profile, and opens the page first, which on a busy machine takes longer.
START_SECONDS = 60
# How long a person takes to act on what they heard.
PAUSE_SECONDS = 2
# How many of the lines Orca said a failure shows: from the start of each
# dialogue that missed a line, and at the end.
SHOWN_LINES = 40
# The exit status of a run that could not take place (CTest's SKIP_RETURN_CODE).
SKIPPED = 77


def bare(text):
    return re.sub(r"\s", "", text)


class Speech:
    """What Orca says, as its debug log tells it. The log is written to a
    pseudo-terminal, where Python writes a line at a time (to a file it
    would write in blocks), and read from it as it comes."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.log = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *lines, pending = pending.split(b"\n")
            with self.lock:
                self.log.extend(line.decode("utf-8", "replace").rstrip("\r") for line in lines)

    def close(self):
        os.close(self.slave)
        os.close(self.master)

    def entries(self):
        """What Orca has said so far, a (log line, what is said) pair for
        each line of speech: SPEECH OUTPUT: 'what is said', and the voice
        it is said in, if any."""
        with self.lock:
            log = list(self.log)
        return [(line, found.group(1)) for line in log
                if (found := re.search(r"SPEECH OUTPUT: '(.*?)' ?(?:\{.*\})?$", line))]

    def lines(self):
        """What Orca has said so far, a line each."""
        return [said for _, said in self.entries()]

    def shown(self, start, end):
        """The log lines of what was said from line `start` to line `end`,
        for a failure's message: each has the time it was written."""
        return [line for line, _ in self.entries()[start:end]]

    def said(self, wanted, since):
        """Whether a line said after the first `since` holds `wanted`
        (blanks aside)."""
        return any(bare(wanted) in bare(line) for line in self.lines()[since:])

    def wait_for(self, wanted, since, seconds=WAIT_SECONDS):
        """Waits until a line said after the first `since` holds `wanted`;
        returns whether one did."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.said(wanted, since):
                return True
            time.sleep(0.2)
        return False


class Session:
    """The processes of a desktop session on the display and the bus this
    one was given, each in a process group of its own, ended together."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        for needed in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            if not os.environ.get(needed):
                sys.exit(f"screen_reader.py: no {needed}: run it under xvfb-run -a dbus-run-session --")
        self.env = {
            "HOME": str(work / "home"),
            "XDG_RUNTIME_DIR": str(work / "run"),
            "TMPDIR": str(work / "tmp"),
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "DISPLAY": os.environ["DISPLAY"],
            "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
        }
        if os.environ.get("XAUTHORITY"):
            self.env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        for name in ("home", "run", "tmp"):
            (work / name).mkdir(mode=0o700)

    def start(self, name, command, **options):
        log = open(self.work / f"{name}.log", "wb")
        process = subprocess.Popen(command, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True, **options)
        self.processes.append(process)
        return process

    def end(self):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


def firefox_profile(folder):
    """A new profile that opens the page and nothing else."""
    folder.mkdir()
    prefs = {
        "browser.aboutwelcome.enabled": False,
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.homepage_override.mstone": "ignore",
        "datareporting.policy.dataSubmissionPolicyBypassNotification": True,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "startup.homepage_welcome_url": "",
    }
    (folder / "user.js").write_text("".join(
        f"user_pref({json.dumps(name)}, {json.dumps(value)});\n" for name, value in prefs.items()))
    return ["--no-remote", "--new-instance", "--profile", str(folder)]


def chromium_profile(folder):
    """A new profile that offers no translation of the page: the offer's
    alert, raised as the page loads, takes Orca's attention from the
    terminal's focus."""
    (folder / "Default").mkdir(parents=True)
    (folder / "Default" / "Preferences").write_text(json.dumps({"translate": {"enabled": False}}))
    return [f"--user-data-dir={folder}"]


def dialogues(session, speech, texts, xdotool):
    """The dialogues; returns what was not spoken, each with the number of
    lines said before its dialogue began."""
    keys = lambda *arguments: subprocess.run([xdotool, *arguments], env=session.env, check=True)
    answer = lambda n: f"{texts['leadIn']}{n}{texts['middle']}{abs(n)}{texts['closing']}"
    missed = []
    started = 0  # the spoken lines before the dialogue began
    for index, number in enumerate(NUMBERS):
        dialogue = f"dialogue {index + 1}"
        if not speech.wait_for(texts["prompt"], started, START_SECONDS if index == 0 else WAIT_SECONDS):
            missed.append((f"{dialogue}: the prompt", started))
        time.sleep(PAUSE_SECONDS)
        typed = len(speech.lines())
        keys("type", "--delay", "50", "--", str(number))
        double = index == DOUBLE_ENTER
        keys("key", *(["--delay", str(DOUBLE_ENTER_MS), "Return"] if double else []), "Return")
        if not speech.wait_for(answer(number), typed):
            missed.append((f"{dialogue}: the answer for {number}", started))
        # The run has ended once the focus is on "Run again", where Enter
        # runs the program again. After a double press the next run may
        # have started already, so soon that Orca let the focus's passing
        # visit go untold: its prompt has been spoken since the answer.
        answered = lambda: next((at for at, line in enumerate(speech.lines()) if at >= typed
                                 and bare(answer(number)) in bare(line)), typed)
        went_on = lambda: double and speech.said(texts["prompt"], answered() + 1)
        if not speech.wait_for("(Run again)", typed) and not went_on():
            missed.append((f"{dialogue}: the end of the run (no focus on Run again)", started))
            break
        time.sleep(PAUSE_SECONDS)
        started = len(speech.lines())
        if went_on():
            started = answered() + 1
        elif index + 1 < len(NUMBERS):
            keys("key", "Return")
    return missed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--facts", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--browser", required=True)
    for program in ("orca", "at-spi", "openbox", "xdotool"):
        parser.add_argument(f"--{program}", required=True)
    parser.add_argument("--out")
    args = parser.parse_args()
    with open(args.facts, encoding="utf-8") as file:
        facts = json.load(file)
    texts = {name: entry["text"] for name, entry in facts["texts"].items()}

    # Orca runs once for a user: it will not start beside another, and the
    # user's own (someone who runs the tests with a screen reader on) is
    # not to be replaced. The test is then skipped, and says why.
    if subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                      stdout=subprocess.DEVNULL).returncode == 0:
        print("screen_reader.py: skipped: Orca already runs for this user, and the test needs its own")
        sys.exit(SKIPPED)

    work = Path(tempfile.mkdtemp(prefix="absval-screen-reader-"))
    session = Session(work)
    speech = Speech()
    try:
        # The window manager runs its startup command once it manages the
        # display's windows.
        managing = work / "openbox-ready"
        session.start("openbox", [args.openbox, "--sm-disable", "--startup", f"touch {managing}"])
        deadline = time.monotonic() + START_SECONDS
        while not managing.exists():
            if time.monotonic() > deadline:
                sys.exit(f"screen_reader.py: openbox did not start within {START_SECONDS} s")
            time.sleep(0.1)
        session.start("at-spi", [args.at_spi, "--launch-immediately"])
        # No voice: Orca speaks to no speech server (the one it would start
        # is told to fail at once), and what it says is what its log says.
        session.env["SPEECHD_CMD"] = "/bin/false"
        session.start("orca", [args.orca, f"--debug-file={speech.path}"])
        # Its first words ("Screen reader on") say that it listens.
        if not speech.wait_for("", 0, seconds=60):
            said = (work / "orca.log").read_text(errors="replace")
            sys.exit(f"screen_reader.py: Orca did not start; it said: {said}")
        browser = facts["browsers"][args.browser]
        url = Path(args.page).resolve().as_uri()
        if args.browser == "firefox":
            session.env["GNOME_ACCESSIBILITY"] = "1"
            command = [browser, *firefox_profile(work / "profile"), url]
        else:
            # Its passwords stay in its profile, as puppeteer keeps them
            # for the other browser tests: asked for the session bus's
            # secret service, a desktop's keyring opens a dialog that takes
            # the keys typed next.
            command = [browser, "--no-sandbox", "--force-renderer-accessibility", "--no-first-run",
                       "--password-store=basic",
                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                       *chromium_profile(work / "profile"), url]
        session.start("browser", command)
        missed = dialogues(session, speech, texts, args.xdotool)
    finally:
        session.end()
        speech.close()
        if args.out:
            out = Path(args.out)
            out.mkdir(parents=True, exist_ok=True)
            (out / f"{args.browser}-speech.txt").write_text("\n".join(speech.lines()) + "\n", encoding="utf-8")
            (out / f"{args.browser}-orca.log").write_text("\n".join(speech.log) + "\n", encoding="utf-8")
        shutil.rmtree(work, ignore_errors=True)
    if missed:
        # What it did say, with the time of each line, tells a late line
        # from one never said, and one said otherwise from one not said.
        report = [f"screen_reader.py: {args.browser}: Orca did not speak:"]
        for what, start in missed:
            report += [f"  {what}; from the start of that dialogue it said:",
                       *(f"    {line}" for line in speech.shown(start, start + SHOWN_LINES))]
        said = len(speech.lines())
        report += [f"what it said last ({said} lines in all, the last {min(said, SHOWN_LINES)}):",
                   *(f"  {line}" for line in speech.shown(max(0, said - SHOWN_LINES), said))]
        sys.exit("\n".join(report))
    print(f"screen_reader.py: {args.browser}: Orca spoke every prompt and every answer of {len(NUMBERS)} dialogues")


if __name__ == "__main__":
    main()
