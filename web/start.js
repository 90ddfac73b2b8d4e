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

// How long after the load the first rows go to the screen readers' log.
const ROWS_AFTER_LOAD_MS = 1000;

// Starts the page; `loading` resolves with the program to run.
export function startPage(document, loading) {
  const terminal = makeTerminal();
  const screen = new Screen(terminal);
  const byId = (id) => document.getElementById(id);
  const transcript = new Transcript(byId('transcript'), byId('last-line'), SCROLLBACK);
  // What a screen reader is told at first (the transcript's rows, the
  // terminal's focus) waits until the page has loaded, and a task after the
  // load's own: before that a browser may give it the page half-described
  // (Firefox, starting with the page, gave Orca the focused terminal without
  // its editable state and its window without the document in it), and
  // Orca takes such news as none of the page's and says nothing. The rows
  // wait a moment longer: Firefox, on a busy machine, tells Orca which
  // document its window shows up to half a second after the load, and a
  // live region's news before that is dropped ("not in active tab"). The
  // focus's announcement, which Orca can then miss too, has the prompt in
  // its description; the log tells it once more, as it does at every
  // prompt after the first.
  const loaded = new Promise((resolve) => {
    if (document.readyState === 'complete') {
      resolve();
    } else {
      window.addEventListener('load', () => setTimeout(resolve), { once: true });
    }
  });
  loaded.then(() => setTimeout(() => transcript.pageLoaded(), ROWS_AFTER_LOAD_MS));
  const tty = new Tty(screen, transcript);
  new Page(document, { terminal, screen, tty, transcript, loaded }).start(loading);
}

// Starts the page where the browser runs no WebAssembly: no terminal opens,
// its box tells why, and what tells of a terminal is put away.
export function startWithoutWebAssembly(document) {
  document.documentElement.classList.add('without-terminal');
  document.getElementById('no-webassembly').hidden = false;
}
