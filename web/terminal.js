// SPDX-License-Identifier: MIT
//
// The terminal (xterm.js) in its box: made in the page's font (font.js),
// opened once the font is there, so that its cells are measured with it and
// the Korean is drawn with it from the first character, whatever fonts the
// machine has; fitted to its box, never smaller than MIN_COLS by MIN_ROWS
// (the page scrolls rather: a smaller terminal is of no use); and the keys
// that it leaves to others. Once the page's last script offers them
// (widths.js), it gives characters the widths of Unicode 11, as current
// terminals do (xterm.js's own rules are Unicode 6's): an emoji takes two
// cells.

import { FitAddon } from '@xterm/addon-fit';
import { Terminal } from '@xterm/xterm';
import { fontLoaded, terminalFonts } from './font.js';
import { onWidths } from './widths.js';

const MIN_COLS = 20;
const MIN_ROWS = 3;
// The rows that the terminal keeps above its screen, and the screen
// reader's log in all: what the runs showed stays, up to this many rows.
export const SCROLLBACK = 1000;

// The cursor blinks, as a terminal's does, unless the visitor asks for less
// motion (prefers-reduced-motion), from the start or later.
export function makeTerminal() {
  Terminal.strings.promptLabel = '터미널 입력 (Terminal input)';
  Terminal.strings.tooMuchOutput = '출력이 너무 많아 읽어 드리지 않습니다 (Too much output to read aloud)';
  const lessMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
  const terminal = new Terminal({
    fontFamily: terminalFonts(),
    fontSize: window.innerWidth < 600 ? 16 : 18,
    cursorBlink: !lessMotion.matches,
    scrollback: SCROLLBACK,
    // (for the Unicode version: xterm.js's interface to it is a proposal)
    allowProposedApi: true,
  });
  onWidths(document, (widths) => {
    terminal.loadAddon(widths);
    terminal.unicode.activeVersion = '11';
  });
  lessMotion.addEventListener('change', () => {
    terminal.options.cursorBlink = !lessMotion.matches;
  });
  return terminal;
}

// Opens `terminal` in `box` once its font is there, and keeps it fitted to
// the box; `screen` (a Screen) draws it anew at each new size. Resolves with
// whether the font loaded.
export async function openTerminal(terminal, box, screen) {
  const fit = new FitAddon();
  terminal.loadAddon(fit);
  const font = await fontLoaded(document, terminal.options.fontSize);
  terminal.open(box);
  // A paste reaches the terminal's keys as one piece of text, which the
  // terminal takes from the clipboard; the browser's own pasting of it into
  // the terminal's hidden text field would only cost time.
  terminal.textarea.addEventListener('paste', (event) => event.preventDefault());
  const refit = () => {
    const size = fit.proposeDimensions();
    if (!size || Number.isNaN(size.cols)) {
      return;
    }
    const cols = Math.max(MIN_COLS, size.cols);
    const rows = Math.max(MIN_ROWS, size.rows);
    if (cols !== terminal.cols || rows !== terminal.rows) {
      screen.refit(() => terminal.resize(cols, rows));
    }
  };
  new ResizeObserver(refit).observe(box);
  refit();
  return font;
}

// The keys (their keydown, keypress or keyup) that the terminal leaves to
// others, or sends as a key of its own: those that `takenElsewhere(event)`
// takes (an input method's), and
//   Esc, which calls `escape()`, to leave the terminal forwards, and
//   Shift+Tab, which the browser takes to move the focus backwards out of
//   it, as it does on any page (Tab is a character in the terminal);
//   Alt+Backspace, which erases a word, as readline's key does: the
//   terminal sends Ctrl-W for it, the key that a browser keeps from its
//   tabs' pages to close the tab;
//   Ctrl+V and Ctrl+Shift+V, which paste, as anywhere in a browser: the
//   browser's paste reaches the terminal as typed text;
//   Ctrl+C, which copies what is selected, as in a browser's terminals, and
//   Ctrl+Shift+C, which is no copy key of a browser's own: it asks for the
//   browser's copy, as a menu's Copy does (the clipboard's newer interface
//   is kept from pages not served over HTTPS). With nothing selected
//   Ctrl+C interrupts.
export function leaveKeys(terminal, takenElsewhere, escape) {
  terminal.attachCustomKeyEventHandler((event) => {
    if (takenElsewhere(event)) {
      return false;
    }
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (event.key === 'Escape' && plain) {
      if (event.type === 'keydown') {
        escape();
      }
      return false;
    }
    // (the Tab key by its code too: WebKit's WebDriver types it without a key)
    const tab = event.key === 'Tab' || event.code === 'Tab';
    if (tab && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
      return false;
    }
    if (event.key === 'Backspace' && event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey) {
      if (event.type === 'keydown') {
        event.preventDefault();
        terminal.input('\x17', true);
      }
      return false;
    }
    const withCtrl = (letter) => event.ctrlKey && !event.altKey && !event.metaKey
      && (event.code === `Key${letter.toUpperCase()}` || event.key.toLowerCase() === letter);
    const paste = withCtrl('v');
    const copy = withCtrl('c') && (event.shiftKey || terminal.hasSelection());
    if (copy && event.shiftKey && event.type === 'keydown') {
      event.preventDefault();
      document.execCommand('copy');
    }
    return !(paste || copy);
  });
}
