// SPDX-License-Identifier: MIT
//
// The page's parts, wired: the terminal (terminal.js) and its screen
// (screen.js), which paints; the transcript (transcript.js), which tells
// screen readers what stays on the screen; the tty (tty.js) between them and
// the program's descriptors; and the page (page.js), which runs the program
// on the tty and observes it. Keys go through the tty to the program's read;
// the program's output through the tty to the screen and the transcript.

import { Page } from './page.js';
import { Screen } from './screen.js';
import { SCROLLBACK, makeTerminal } from './terminal.js';
import { Transcript } from './transcript.js';
import { Tty } from './tty.js';

// Starts the page; `loading` resolves with the program to run.
export function startPage(document, loading) {
  const terminal = makeTerminal();
  const screen = new Screen(terminal);
  const byId = (id) => document.getElementById(id);
  const transcript = new Transcript(byId('transcript'), byId('last-line'), SCROLLBACK);
  // The transcript is told once the page has loaded, in a task after the
  // load's own, once a screen reader has taken the page in.
  if (document.readyState === 'complete') {
    transcript.pageLoaded();
  } else {
    window.addEventListener('load', () => setTimeout(() => transcript.pageLoaded()), { once: true });
  }
  const tty = new Tty(screen, transcript);
  new Page(document, { terminal, screen, tty, transcript }).start(loading);
}
