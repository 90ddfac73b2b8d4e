// SPDX-License-Identifier: MIT
//
// The page: a terminal (xterm.js) fitted to its box, with a line discipline,
// on which absval runs; a status line that says what is happening; and a
// button that runs the program again.
//
// The program was set compiling before the terminal's scripts were read
// (program.js), and runs as soon as it is ready, even before the terminal
// has opened: what it writes waits in the terminal until then. Keys typed
// before it reads are kept for it. On a touch screen the line is typed in a
// text field below the terminal instead, which the phone's keyboard
// composes into natively; the field feeds the same line discipline, and the
// terminal shows the line as the field holds it.
'use strict';

(function () {
  const FONT = 'AbsvalMono';
  // A terminal narrower or lower than this is of no use; the page scrolls
  // rather than make it smaller.
  const MIN_COLS = 20;
  const MIN_ROWS = 6;
  // A row of the screen reader's log keeps this many characters; a longer
  // one (a long paste) is told by its start and how much more it held.
  const LOG_ROW_LIMIT = 100;

  const byId = (id) => document.getElementById(id);
  const statusLine = byId('status');
  const fontNote = byId('font-note');
  const againButton = byId('again');
  const keysHeading = byId('keys');
  const box = byId('terminal');
  const transcript = byId('transcript');
  const form = byId('line-form');
  const field = byId('line');
  const touch = window.matchMedia('(pointer: coarse)').matches;

  const say = (text) => {
    statusLine.textContent = text;
  };

  Terminal.strings.promptLabel = '터미널 입력 (Terminal input)';
  Terminal.strings.tooMuchOutput = '출력이 너무 많아 읽어 드리지 않습니다 (Too much output to read aloud)';
  const term = new Terminal({
    fontFamily: `${FONT}, monospace`,
    fontSize: window.innerWidth < 600 ? 16 : 18,
    cursorBlink: true,
  });
  const fit = new FitAddon.FitAddon();
  const discipline = new LineDiscipline();
  term.loadAddon(fit);
  term.loadAddon(discipline);

  // The terminal's rows are hidden from screen readers; what stays on its
  // screen (the program's output, and each line once it is sent) is told
  // again, a row to a line, in a log they read.
  let rowLength = 0;  // the characters of the log's last row, cut ones too
  const addToRow = (piece) => {
    const row = transcript.lastChild;
    let kept = '';
    for (const character of piece) {
      if (rowLength < LOG_ROW_LIMIT) {
        kept += character;
      }
      rowLength += 1;
    }
    row.append(kept);
    if (rowLength > LOG_ROW_LIMIT) {
      const more = rowLength - LOG_ROW_LIMIT;
      row.querySelector('.more')?.remove();
      const note = document.createElement('span');
      note.className = 'more';
      note.textContent = `… (${more}자 더, ${more} more characters)`;
      row.append(note);
    }
  };
  discipline.onRecord = (text) => {
    if (text === null) {
      transcript.replaceChildren();
      return;
    }
    text.split('\r\n').forEach((piece, index) => {
      if (index > 0 || transcript.lastChild === null) {
        transcript.append(document.createElement('div'));
        rowLength = 0;
      }
      addToRow(piece);
    });
  };

  // Escape leaves the terminal for the list of keys after it (Tab is a
  // character in the terminal). Ctrl+V and Ctrl+Shift+V paste, as anywhere
  // in a browser: the browser's paste reaches the terminal as typed text.
  // Ctrl+C copies what is selected, as in a browser's terminals, and so
  // does Ctrl+Shift+C, which is no copy key of a browser's own: it asks for
  // the browser's copy, as a menu's Copy does (the clipboard's newer
  // interface is kept from pages not served over HTTPS). With nothing
  // selected Ctrl+C interrupts. A key left to the browser is not the
  // terminal's.
  term.attachCustomKeyEventHandler((event) => {
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (event.key === 'Escape' && plain) {
      if (event.type === 'keydown') {
        keysHeading.focus();
      }
      return false;
    }
    const withCtrl = (letter) => event.ctrlKey && !event.altKey && !event.metaKey
      && (event.code === `Key${letter.toUpperCase()}` || event.key.toLowerCase() === letter);
    const paste = withCtrl('v');
    const copy = withCtrl('c') && (event.shiftKey || term.hasSelection());
    if (copy && event.shiftKey && event.type === 'keydown') {
      event.preventDefault();
      document.execCommand('copy');
    }
    return !(paste || copy);
  });

  function fitTerminal() {
    const size = fit.proposeDimensions();
    if (!size || Number.isNaN(size.cols)) {
      return;
    }
    const cols = Math.max(MIN_COLS, size.cols);
    const rows = Math.max(MIN_ROWS, size.rows);
    if (cols !== term.cols || rows !== term.rows) {
      discipline.refit(() => term.resize(cols, rows));
    }
  }

  // The line typed in the field is the line being edited. Enter sends it;
  // an Enter that ends a composition sends it once the composition is done.
  function takeLinesFromField() {
    form.hidden = false;
    term.textarea.readOnly = true;
    term.textarea.setAttribute('inputmode', 'none');
    box.addEventListener('click', () => field.focus());
    let composing = false;
    let enterWaits = false;
    const send = () => {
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

  function focusInput() {
    (touch ? field : term).focus();
  }

  async function run(program) {
    againButton.hidden = true;
    discipline.signal = null;  // an interrupt before the run only dropped what was typed
    say('실행 중입니다. (Running.)');
    let text;
    try {
      const status = await program.run(discipline);
      text = status >= 128
        ? `실행을 멈췄습니다. 종료 상태: ${status} (Stopped: exit status ${status})`
        : `프로그램이 끝났습니다. 종료 상태: ${status} (The program ended: exit status ${status})`;
    } catch (error) {
      text = `프로그램이 비정상적으로 끝났습니다: ${error.message} (The program failed)`;
    }
    discipline.close();
    await discipline.settled();
    say(text);
    againButton.hidden = false;
    againButton.focus();
  }

  // The terminal opens once its font is there, so that its cells are
  // measured with it and the Korean is drawn with it from the first
  // character, whatever fonts the machine has.
  async function openTerminal() {
    const size = `${term.options.fontSize}px ${FONT}`;
    let faces = [];
    try {
      faces = await document.fonts.load(size, '절');
    } catch (error) {
      // told below
    }
    if (!faces.some((face) => face.status === 'loaded')) {
      fontNote.hidden = false;
    }
    term.open(box);
    // A paste reaches the terminal's keys as one piece of text, which the
    // terminal takes from the clipboard; the browser's own pasting of it
    // into the terminal's hidden text field would only cost time.
    term.textarea.addEventListener('paste', (event) => event.preventDefault());
    new ResizeObserver(fitTerminal).observe(box);
    fitTerminal();
    if (touch) {
      takeLinesFromField();
    }
    focusInput();
  }

  async function main() {
    say('프로그램을 불러오는 중입니다… (Loading the program…)');
    const opening = openTerminal();
    let program;
    try {
      program = await Program.loading;
    } catch (error) {
      await opening;
      discipline.close();
      say(`프로그램을 불러오지 못했습니다: ${error.message} (The program could not be loaded)`);
      return;
    }
    againButton.addEventListener('click', () => {
      discipline.restart();
      focusInput();
      run(program);
    });
    run(program);
  }

  main();
})();
