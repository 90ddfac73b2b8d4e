// SPDX-License-Identifier: MIT
//
// The page: a terminal (xterm.js) fitted to its box, with a line discipline,
// on which absval runs; a status line that says what is happening; and a
// button that runs the program again, below all that the runs before it
// showed, as running it again in a terminal does.
//
// The program runs once the terminal has opened and been fitted to its box,
// so that what it writes is laid out once, at the terminal's size. Keys
// typed before it reads are kept for it. On a touch screen the line is
// typed in a text field below the terminal instead, which the phone's
// keyboard composes into natively; the field feeds the same line
// discipline, and the terminal shows the line as the field holds it.

import { FitAddon } from '@xterm/addon-fit';
import { Terminal } from '@xterm/xterm';
import { page as facts } from 'absval-facts';
import { InputMethod } from './input-method.js';
import { InputQueue } from './input-queue.js';
import { LineDiscipline } from './line-discipline.js';
import { Screen } from './screen.js';
import { Transcript } from './transcript.js';
import { TerminalInput, TerminalOutput } from './wasi-host.js';

// Starts the page; `loading` resolves with the program to run.
export function startPage(loading) {
  new Page(document).start(loading);
}

class Page {
  constructor(document) {
    const byId = (id) => document.getElementById(id);
    this.statusLine = byId('status');
    this.fontNote = byId('font-note');
    this.againButton = byId('again');
    this.keysHeading = byId('keys');
    this.box = byId('terminal');
    this.form = byId('line-form');
    this.field = byId('line');
    // A touch screen, as the style sheet tells one too, which keeps the
    // text field's place from the start.
    this.touch = window.matchMedia('(pointer: coarse)').matches;
    this.running = false;

    Terminal.strings.promptLabel = '터미널 입력 (Terminal input)';
    Terminal.strings.tooMuchOutput = '출력이 너무 많아 읽어 드리지 않습니다 (Too much output to read aloud)';
    this.terminal = new Terminal({
      fontFamily: `${facts.fontFamily}, monospace`,
      fontSize: window.innerWidth < 600 ? 16 : 18,
      cursorBlink: true,
      scrollback: Page.SCROLLBACK,
    });
    this.fit = new FitAddon();
    this.screen = new Screen(this.terminal);
    this.input = new InputQueue();
    this.discipline = new LineDiscipline(this.screen, this.input);
    this.inputMethod = new InputMethod((text) => this.discipline.receive(text), this.screen);
    this.stdin = new TerminalInput(this.input);
    this.terminal.loadAddon(this.fit);
    this.terminal.loadAddon(this.discipline);
    this.lastLine = byId('last-line');
    this.runEnd = byId('run-end');
    const transcript = new Transcript(byId('transcript'), this.lastLine, Page.SCROLLBACK);
    this.screen.onRecord((rows) => transcript.record(rows));
    this.terminal.attachCustomKeyEventHandler((event) => this.terminalKey(event));
  }

  async start(loading) {
    this.say('프로그램을 불러오는 중입니다… (Loading the program…)');
    const opening = this.openTerminal();
    let program;
    try {
      program = await loading;
    } catch (error) {
      await opening;
      this.discipline.close();
      this.say(`프로그램을 불러오지 못했습니다: ${error.message} (The program could not be loaded)`);
      return;
    }
    await opening;
    this.againButton.addEventListener('click', () => {
      if (this.running) {
        return;
      }
      // The new run starts after a blank line; what the field holds (typed
      // there since the last run ended) is its line.
      this.discipline.reopen();
      this.discipline.output(this.screen.atRowStart ? '\n' : '\n\n');
      if (this.touch) {
        this.discipline.setLine(this.field.value);
      }
      // The focus goes back to the terminal once the program waits for
      // input and the screen shows what it wrote, so that the focus's
      // announcement tells the prompt.
      const waits = this.stdin.onReaderWaits(() => {
        waits.dispose();
        this.screen.settled().then(() => this.focusInput());
      });
      this.run(program);
    });
    this.run(program);
  }

  say(text) {
    this.statusLine.textContent = text;
  }

  // Whether the terminal takes a key (its keydown, keypress or keyup).
  //   Esc leaves the terminal for the list of keys after it (Tab is a
  //   character in the terminal).
  //   Ctrl+V and Ctrl+Shift+V paste, as anywhere in a browser: the
  //   browser's paste reaches the terminal as typed text.
  //   Ctrl+C copies what is selected, as in a browser's terminals, and so
  //   does Ctrl+Shift+C, which is no copy key of a browser's own: it asks
  //   for the browser's copy, as a menu's Copy does (the clipboard's newer
  //   interface is kept from pages not served over HTTPS). With nothing
  //   selected Ctrl+C interrupts.
  // A key left to the browser, or to the input method, is not the
  // terminal's.
  terminalKey(event) {
    if (this.inputMethod.takesKey(event)) {
      return false;
    }
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (event.key === 'Escape' && plain) {
      if (event.type === 'keydown') {
        this.keysHeading.focus();
      }
      return false;
    }
    const withCtrl = (letter) => event.ctrlKey && !event.altKey && !event.metaKey
      && (event.code === `Key${letter.toUpperCase()}` || event.key.toLowerCase() === letter);
    const paste = withCtrl('v');
    const copy = withCtrl('c') && (event.shiftKey || this.terminal.hasSelection());
    if (copy && event.shiftKey && event.type === 'keydown') {
      event.preventDefault();
      document.execCommand('copy');
    }
    return !(paste || copy);
  }

  // A terminal narrower or lower than MIN_COLS and MIN_ROWS is of no use;
  // the page scrolls rather than make it smaller.
  fitTerminal() {
    const size = this.fit.proposeDimensions();
    if (!size || Number.isNaN(size.cols)) {
      return;
    }
    const cols = Math.max(Page.MIN_COLS, size.cols);
    const rows = Math.max(Page.MIN_ROWS, size.rows);
    if (cols !== this.terminal.cols || rows !== this.terminal.rows) {
      this.screen.refit(() => this.terminal.resize(cols, rows));
    }
  }

  // The line typed in the field is the line being edited. Enter sends it;
  // an Enter that ends a composition sends it once the composition is done.
  // Once no program reads, the field keeps what it holds.
  takeLinesFromField() {
    const { form, field, discipline } = this;
    form.hidden = false;
    this.terminal.textarea.readOnly = true;
    this.terminal.textarea.setAttribute('inputmode', 'none');
    this.box.addEventListener('click', () => field.focus());
    let composing = false;
    let enterWaits = false;
    const send = () => {
      if (discipline.closed) {
        return;
      }
      discipline.setLine(field.value);
      field.value = '';
      discipline.receive('\r');
    };
    field.addEventListener('compositionstart', () => {
      composing = true;
    });
    field.addEventListener('compositionend', () => {
      composing = false;
      if (enterWaits) {
        enterWaits = false;
        setTimeout(send);  // after the composed text is in the field
      }
    });
    field.addEventListener('input', () => discipline.setLine(field.value));
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && (composing || event.isComposing)) {
        event.preventDefault();
        enterWaits = true;
      }
    });
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      if (composing) {
        enterWaits = true;
      } else {
        send();
      }
    });
    field.disabled = false;
  }

  focusInput() {
    (this.touch ? this.field : this.terminal).focus();
  }

  // Once the run has ended the focus is on "Run again", which is described
  // by how the run ended: the screen's last line (the answer) and the
  // status line, as they were then. The description keeps them while the
  // next run goes on, for a screen reader that tells the focus late, after
  // a second Enter has already started that run. Keys pressed after the
  // end reach no program: Enter or Space on "Run again" runs it again,
  // below the answer, which stays.
  async run(program) {
    this.running = true;
    this.againButton.hidden = true;
    this.againButton.setAttribute('aria-disabled', 'true');
    this.againButton.tabIndex = -1;
    this.input.forgetInterrupt();
    this.say('실행 중입니다. (Running.)');
    let text;
    try {
      const status = await program.run([
        this.stdin, new TerminalOutput(this.discipline), new TerminalOutput(this.discipline)]);
      text = status >= 128
        ? `실행을 멈췄습니다. 종료 상태: ${status} (Stopped: exit status ${status})`
        : `프로그램이 끝났습니다. 종료 상태: ${status} (The program ended: exit status ${status})`;
    } catch (error) {
      text = `프로그램이 비정상적으로 끝났습니다: ${error.message} (The program failed)`;
    }
    this.discipline.close();
    await this.screen.settled();
    this.running = false;
    this.say(text);
    this.runEnd.textContent = `${this.lastLine.textContent} ${text}`;
    this.againButton.classList.add('offered');
    this.againButton.removeAttribute('aria-disabled');
    this.againButton.removeAttribute('tabindex');
    this.againButton.hidden = false;
    this.againButton.focus();
  }

  // The terminal opens once its font is there, so that its cells are
  // measured with it and the Korean is drawn with it from the first
  // character, whatever fonts the machine has.
  async openTerminal() {
    const size = `${this.terminal.options.fontSize}px ${facts.fontFamily}`;
    let faces = [];
    try {
      faces = await document.fonts.load(size, '절');
    } catch (error) {
      // told below
    }
    if (!faces.some((face) => face.status === 'loaded')) {
      this.fontNote.hidden = false;
    }
    this.terminal.open(this.box);
    this.inputMethod.attach(this.terminal);
    // Its input is described by the screen's last line: the prompt, when it
    // is there by the time the terminal takes the focus.
    this.terminal.textarea.setAttribute('aria-describedby', 'last-line');
    // A paste reaches the terminal's keys as one piece of text, which the
    // terminal takes from the clipboard; the browser's own pasting of it
    // into the terminal's hidden text field would only cost time.
    this.terminal.textarea.addEventListener('paste', (event) => event.preventDefault());
    new ResizeObserver(() => this.fitTerminal()).observe(this.box);
    this.fitTerminal();
    if (this.touch) {
      this.takeLinesFromField();
    }
    this.focusInput();
  }
}

Page.MIN_COLS = 20;
Page.MIN_ROWS = 6;
// The rows that the terminal keeps above its screen, and the screen
// reader's log in all: what the runs showed stays, up to this many rows.
Page.SCROLLBACK = 1000;
