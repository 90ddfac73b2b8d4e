// SPDX-License-Identifier: MIT
//
// The page around the terminal: the status line, which says what is
// happening; the button that runs the program again, below all that the runs
// before it showed, as running it again in a terminal does; where the focus
// is, with what the visitor must see kept in view (in-view.js); and on a
// touch screen the phone's field (line-field.js). It starts each
// run on the tty's descriptors (tty.js) and observes it: the tty's news that
// the program waits for a line, the run's end, and the transcript's last
// line (transcript.js).
//
// The program runs once the terminal has opened and been fitted to its box,
// so that what it writes is laid out once, at the terminal's size. Keys
// typed before it reads are kept for it (the tty's).

import { cursorRow, focusInView } from './in-view.js';
import { LineField } from './line-field.js';
import { leaveKeys, openTerminal } from './terminal.js';

export class Page {
  // `parts`: the terminal, its screen, tty and transcript, and `loaded`,
  // which resolves once a screen reader may be told of the page.
  constructor(document, { terminal, screen, tty, transcript, loaded }) {
    const byId = (id) => document.getElementById(id);
    this.statusLine = byId('status');
    this.fontNote = byId('font-note');
    this.againButton = byId('again');
    this.runEnd = byId('run-end');
    this.box = byId('terminal');
    this.form = byId('line-form');
    this.field = byId('line');
    this.terminal = terminal;
    this.screen = screen;
    this.tty = tty;
    this.transcript = transcript;
    this.loaded = loaded;
    this.hasLoaded = false;
    loaded.then(() => {
      this.hasLoaded = true;
    });
    // A touch screen, as the style sheet tells one too, which keeps the
    // text field's place from the start.
    this.touch = window.matchMedia('(pointer: coarse)').matches;
    this.lineField = null;
    this.running = false;
    const keysHeading = byId('keys');
    leaveKeys(terminal, (event) => tty.takesKey(event), () => keysHeading.focus());
    // While a line is being typed, leaving the page asks first (the
    // browser's own question, on beforeunload): Ctrl-W, which erases a word
    // at a terminal, closes a browser's tab, and the browser keeps that key
    // from pages. The listener is there only while something stands to be
    // lost, so that a page left otherwise is left at once (and kept in the
    // browser's back-forward cache).
    tty.onTyping((typing) => {
      if (typing) {
        window.addEventListener('beforeunload', askFirst);
      } else {
        window.removeEventListener('beforeunload', askFirst);
      }
    });
  }

  // Starts the page; `loading` resolves with the program to run.
  async start(loading) {
    this.say('프로그램을 불러오는 중입니다…', '(Loading the program…)');
    const opening = this.open();
    let program;
    try {
      program = await loading;
    } catch (error) {
      await opening;
      this.tty.hangup();
      this.say('프로그램을 불러오지 못했습니다.', `(The program could not be loaded: ${error.message})`);
      return;
    }
    await opening;
    this.againButton.addEventListener('click', () => {
      if (this.running) {
        return;
      }
      // The new run starts after a blank line (the tty's); what the field
      // holds (typed there since the last run ended) is its line.
      const descriptors = this.tty.open();
      this.lineField?.open();
      // The focus goes back to the terminal once the program waits for
      // input and the screen shows what it wrote, so that the focus's
      // announcement tells the prompt.
      const waits = this.tty.onReaderWaits(() => {
        waits.dispose();
        this.screen.settled().then(() => this.focusInput());
      });
      this.run(program, descriptors);
    });
    this.run(program, this.tty.open());
  }

  // The terminal opens, and takes the keys.
  async open() {
    if (!await openTerminal(this.terminal, this.box, this.screen)) {
      this.fontNote.hidden = false;
    }
    this.terminal.loadAddon(this.tty);
    // Its input is described by the screen's last line (the prompt, when it
    // is there by the time the terminal takes the focus), then by the way
    // out of it.
    this.terminal.textarea.setAttribute('aria-describedby', Page.INPUT_DESCRIBED_BY);
    if (this.touch) {
      this.lineField = new LineField(this.form, this.field, this.box, this.terminal, this.tty);
    }
    // It takes the focus once the page has loaded (see `loaded`), unless the
    // visitor has put it somewhere already. Opened after the load, it takes
    // the focus late: Chromium has by then given the document the focus,
    // and Orca, handling that, may find the caret already in the input and
    // move its own focus there without a word, the prompt unsaid. So then
    // the input is described anew a moment later, a change of the focused
    // input's description, which Orca does tell (twice, if it had told the
    // focus after all). (Firefox reports no such change, nor needs to: the
    // first focus it gives Orca after the load is told.)
    const late = this.hasLoaded;
    this.loaded.then(() => {
      if (document.activeElement === null || document.activeElement === document.body) {
        this.focusInput();
        if (late) {
          setTimeout(() => this.describeInputAnew(), Page.DESCRIBED_ANEW_AFTER_MS);
        }
      }
    });
  }

  // The input's description is taken away, and given back a moment later:
  // two changes, each of which a screen reader takes in (Orca takes a
  // change to what it last heard as none, and hears only the later of two
  // that come together).
  describeInputAnew() {
    const input = this.terminal.textarea;
    input.removeAttribute('aria-describedby');
    setTimeout(() => input.setAttribute('aria-describedby', Page.INPUT_DESCRIBED_BY), Page.DESCRIBED_ANEW_AFTER_MS);
  }

  // The status line says `korean`, then `english`, marked as English so
  // that a screen reader reads it as English.
  say(korean, english) {
    this.statusLine.replaceChildren(...mixed(korean, english));
  }

  // The input takes the focus, with the prompt's rows and the line typed
  // in view.
  focusInput() {
    focusInView(this.terminal, cursorRow(this.terminal), this.lineField?.field);
  }

  // Once the run has ended the focus is on "Run again", which is described
  // by how the run ended: the screen's last line (the answer) and the
  // status line, as they were then. The description keeps them while the
  // next run goes on, for a screen reader that tells the focus late, after
  // a second Enter has already started that run. Keys pressed after the
  // end reach no program: Enter or Space on "Run again" runs it again,
  // below the answer, which stays. `descriptors`: the tty's, opened for it.
  async run(program, descriptors) {
    this.running = true;
    this.againButton.hidden = true;
    this.againButton.setAttribute('aria-disabled', 'true');
    this.againButton.tabIndex = -1;
    this.say('실행 중입니다.', '(Running.)');
    let ended;
    try {
      const status = await program.run(descriptors);
      ended = status >= 128
        ? [`실행을 멈췄습니다. 종료 상태: ${status}`, `(Stopped: exit status ${status})`]
        : [`프로그램이 끝났습니다. 종료 상태: ${status}`, `(The program ended: exit status ${status})`];
    } catch (error) {
      ended = ['프로그램이 비정상적으로 끝났습니다.', `(The program failed: ${error.message})`];
    }
    this.tty.hangup();
    await this.screen.settled();
    this.running = false;
    this.say(...ended);
    this.runEnd.replaceChildren(`${this.transcript.lastLine} `, ...mixed(...ended));
    this.againButton.classList.add('offered');
    this.againButton.removeAttribute('aria-disabled');
    this.againButton.removeAttribute('tabindex');
    this.againButton.hidden = false;
    focusInView(this.terminal, cursorRow(this.terminal) - 1, this.againButton);
  }
}

// Long enough for a screen reader to have handled the focus, or a change
// of its description (Orca, within about 100 ms).
Page.DESCRIBED_ANEW_AFTER_MS = 500;

// What describes the terminal's input: the screen's last line, then the
// hint that tells the way out of the terminal.
Page.INPUT_DESCRIBED_BY = 'last-line way-out';

// Asks the browser to ask before the page is left.
function askFirst(event) {
  event.preventDefault();
}

// A text in Korean and its English, in parentheses, as the nodes of an
// element: the English marked as such (lang="en").
function mixed(korean, english) {
  const part = document.createElement('span');
  part.lang = 'en';
  part.textContent = english;
  return [`${korean} `, part];
}
