// SPDX-License-Identifier: MIT
//
// The terminal (xterm.js) in its box: made in the page's font (font.js),
// opened once the font is there, so that its cells are measured with it and
// the Korean is drawn with it from the first character, whatever fonts the
// machine has; its text as large as the visitor's browser draws the page's
// text of its size, each glyph inside its cell; fitted to its box, never
// smaller than MIN_COLS by MIN_ROWS (the page scrolls rather: a smaller
// terminal is of no use); and the keys that it leaves to others. Once the
// page's last script offers them (widths.js), it gives characters the
// widths of Unicode 11, as current terminals do (xterm.js's own rules are
// Unicode 6's): an emoji takes two cells.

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

// The terminal's text size and cells, as the browser draws its text. The
// size is the style's (`.terminal-text`, in rem: it follows the visitor's
// default font size, and in Chromium and WebKit their minimum font size,
// which they give in the computed size). xterm.js measures its cells on a
// canvas, where text is drawn at the size asked, but the browser draws the
// rows as it draws all text: at least at the visitor's minimum font size
// (Firefox) and times the text zoom (Firefox's and WebKit's "Zoom text
// only"). Firefox and WebKitGTK 2.50 give that zoom in every computed
// font size, WebKitGTK 2.54 in none: the size asked is the computed one
// over the zoom that a text of 100px computes to, and the zoom itself is
// read from that text's line of 100px, which every engine draws zoomed.
// The cells are widened and heightened to the text as drawn, measured in
// the page (letterSpacing, which xterm.js counts in device pixels, and
// lineHeight), so that no glyph leaves its cell. `zoom` is the text zoom.
function cellsAsDrawn(text, hundred) {
  const computedZoom = parseFloat(getComputedStyle(hundred).fontSize) / 100;
  const fontSize = parseFloat(getComputedStyle(text).fontSize) / computedZoom;
  const zoom = hundred.getBoundingClientRect().height / 100;
  const options = { fontSize, letterSpacing: 0, lineHeight: 1 };
  let canvas;
  try {
    canvas = new OffscreenCanvas(1, 1).getContext('2d');
  } catch {
    return { options, zoom };  // (then xterm.js measures its cells in the page itself)
  }
  canvas.font = `${fontSize}px ${terminalFonts()}`;
  const measured = canvas.measureText('W');
  const [width, height] = [measured.width, measured.fontBoundingBoxAscent + measured.fontBoundingBoxDescent];
  const drawn = text.getBoundingClientRect();
  const dpr = window.devicePixelRatio;
  const wider = drawn.width / text.textContent.length - width;
  if (wider > 0.01) {
    options.letterSpacing = Math.ceil(wider * dpr);
  }
  if (drawn.height > height + 0.01) {
    options.lineHeight = Math.ceil(drawn.height * dpr) / Math.ceil(height * dpr) + 1e-6;
  }
  return { options, zoom };
}

// A text of the terminal's font in `box`, not shown, sized by `size` (a CSS
// length for its font-size and line-height, or the style's size where
// null), for cellsAsDrawn.
function probe(box, size) {
  const holder = document.createElement('div');
  holder.className = 'text-probe';
  holder.setAttribute('aria-hidden', 'true');
  const text = document.createElement('span');
  text.className = 'terminal-text';
  text.style.fontFamily = terminalFonts();
  if (size !== null) {
    text.style.fontSize = size;
    text.style.lineHeight = size;
  }
  text.textContent = 'W'.repeat(8);
  holder.append(text);
  box.append(holder);
  return text;
}

// Opens `terminal` in `box` once its font is there, and keeps its text and
// its cells as the browser draws them (cellsAsDrawn) and itself fitted to
// the box; `screen` (a Screen) draws it anew at each new size. Resolves with
// whether the font loaded.
export async function openTerminal(terminal, box, screen) {
  const fit = new FitAddon();
  terminal.loadAddon(fit);
  const [text, hundred] = [probe(box, null), probe(box, '100px')];
  const font = await fontLoaded(document, cellsAsDrawn(text, hundred).options.fontSize);
  Object.assign(terminal.options, cellsAsDrawn(text, hundred).options);
  terminal.open(box);
  // A paste reaches the terminal's keys as one piece of text, which the
  // terminal takes from the clipboard; the browser's own pasting of it into
  // the terminal's hidden text field would only cost time.
  terminal.textarea.addEventListener('paste', (event) => event.preventDefault());
  let zoomed = 1;
  const refit = () => {
    const { options, zoom } = cellsAsDrawn(text, hundred);
    // A text zoom zooms the line height that xterm.js gives each row, but
    // not the row's height, and moves the text down out of it: the rows'
    // lines are then as tall as their text (the style's `.text-zoomed`).
    box.classList.toggle('text-zoomed', Math.abs(zoom - 1) > 0.01);
    // (xterm.js keeps the widths that it measured of its text at a size,
    // which a text zoom changes without a change of size: given another
    // size, it measures them anew)
    if (zoom !== zoomed && options.fontSize === terminal.options.fontSize) {
      terminal.options.fontSize = options.fontSize + 0.001;
    }
    zoomed = zoom;
    for (const [option, value] of Object.entries(options)) {
      if (terminal.options[option] !== value) {
        terminal.options[option] = value;
      }
    }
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
  const resized = new ResizeObserver(refit);
  resized.observe(box);
  resized.observe(text);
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
