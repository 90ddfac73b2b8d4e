// SPDX-License-Identifier: MIT
//
// The screen of a terminal (an xterm.js Terminal), which only paints: what
// the tty writes (tty.js: the program's output, as a terminal shows it) and
// the line being edited, echoed after it (line-editor.js has the rules), and
// after the line what an input method is composing (input-method.js).
//
// A line that grows at its end is drawn as it grows; a line that changes
// otherwise is drawn again from where it starts (its anchor), so an erased
// character gives back exactly the cells it took, however wide, across
// wrapped rows. When the program writes while a line is being edited, the
// line moves to follow what it wrote. What stays on the screen (the
// program's output, and each line once it has left the editor) is kept, so
// that the screen can be drawn anew after a resize. Nothing is taken off
// the screen: what scrolls away stays in the terminal's scrollback, and
// where the screen is drawn anew (after a resize, or to edit a line whose
// anchor has scrolled away) all it held is written again.

export class Screen {
  constructor(terminal) {
    this.terminal = terminal;
    this.shown = '';       // what the screen holds, as written to it
    this.line = '';        // the line being edited, as it is to be shown
    this.preedit = '';     // what an input method composes after it
    this.drawn = '';       // the line as drawn on the screen after the anchor
    this.blank = true;     // whether nothing has been written to the terminal yet
    this.anchor = { row: 0, col: 0 };
    this.queue = [];       // the paints not yet begun
    this.painting = null;  // while paints are begun: resolves once all are on the screen
    this.parsed = Promise.resolve();  // resolves once all written is on the terminal's buffer
    this.updateQueued = false;  // whether the last paint queued is an update not yet begun
  }

  // Shows the line being edited as `line`.
  showLine(line) {
    this.line = line;
    this.update();
  }

  // Shows `preedit`, the text an input method is composing, after the line,
  // underlined, as a terminal shows it until it is committed.
  showPreedit(preedit) {
    if (preedit !== this.preedit) {
      this.preedit = preedit;
      this.update();
    }
  }

  // The line `line` stays: drawn, then `end` after it, and kept on the
  // screen; the line edited next is drawn after it, from empty.
  commitLine(line, end) {
    this.line = '';
    this.paint(async () => {
      const text = await this.draw(line) + end;
      this.record(line + end);
      this.drawn = '';
      return text;
    });
  }

  // What the program writes.
  output(text) {
    this.paint(async () => {
      const moved = (this.drawn === '' ? '' : await this.backToAnchor()) + text;
      this.record(text);
      this.drawn = '';
      return moved;
    });
    this.update();
  }

  // Resolves once everything so far is on the screen.
  async settled() {
    await this.painting;
    await this.parsed;
  }

  // The terminal is resized by `resize`, and the screen drawn anew at its
  // new size from what it held. A terminal that nothing has been written to
  // yet (the page fits it as it opens) is only resized: a reset would
  // rebuild its buffers for nothing, which on a slow phone delays the prompt.
  refit(resize) {
    this.paint(async () => {
      await this.parsed;
      resize();
      if (this.blank) {
        return '';
      }
      this.drawn = '';
      return '\x1bc' + this.shown;
    });
    this.update();
  }

  // Brings the screen up to date with the line. Updates asked for while one
  // is still queued are that one: it draws the line as it is when its turn
  // comes, so that keys that arrive together are painted once.
  update() {
    if (this.updateQueued) {
      return;
    }
    this.paint(() => {
      this.updateQueued = false;
      return this.draw(this.preedit === '' ? this.line : `${this.line}\x1b[4m${this.preedit}\x1b[24m`);
    }, { anchor: false });
    this.updateQueued = true;
  }

  // What takes the screen from the line as drawn to `line`: the characters
  // added at its end, or the whole line drawn again from its anchor.
  async draw(line) {
    const drawn = this.drawn;
    this.drawn = line;
    if (line.startsWith(drawn)) {
      return line.slice(drawn.length);
    }
    return await this.backToAnchor() + line;
  }

  // What takes the cursor back to the anchor and clears everything after
  // it; when the anchor has scrolled out of reach, what clears the screen
  // and writes again all it held. It reads the terminal's buffer, so it
  // waits until all written before is there.
  async backToAnchor() {
    await this.parsed;
    const buffer = this.terminal.buffer.active;
    const { row, col } = this.anchor;
    const y = row - buffer.baseY + 1;
    if (y < 1) {
      return '\x1bc' + this.shown;
    }
    if (col < this.terminal.cols) {
      return `\x1b[${y};${col + 1}H\x1b[J`;
    }
    // The anchor lies just past the row's last cell, where the next
    // character wraps: the last character is written again to stand there.
    let x = this.terminal.cols - 1;
    let cell = buffer.getLine(row).getCell(x);
    if (cell.getWidth() === 0) {
      x -= 1;
      cell = buffer.getLine(row).getCell(x);
    }
    return `\x1b[${y};${x + 1}H\x1b[J${cell.getChars() || ' '}`;
  }

  markAnchor() {
    const buffer = this.terminal.buffer.active;
    this.anchor = { row: buffer.baseY + buffer.cursorY, col: buffer.cursorX };
  }

  // Keeps what was written, up to the last SHOWN_LIMIT characters, from the
  // start of a row.
  record(text) {
    this.shown += text;
    if (this.shown.length > Screen.SHOWN_LIMIT) {
      const cut = this.shown.indexOf('\n', this.shown.length - Screen.SHOWN_LIMIT);
      this.shown = cut === -1 ? '' : this.shown.slice(cut + 1);
    }
  }

  // Writes to the terminal, in order, what `paint` (a function, which may
  // be async) makes when its turn comes. Paints queued together are written
  // together, one after another without waiting for the terminal: only one
  // that reads the buffer (backToAnchor) waits for it, so a paste of many
  // lines costs one pass of the terminal, not one a line. Where a write
  // leaves the cursor is the next line's anchor, read as the terminal takes
  // the write, unless `anchor` is false (the line's own echo).
  paint(make, { anchor = true } = {}) {
    this.updateQueued = false;
    this.queue.push({ make, anchor });
    if (this.painting === null) {
      this.painting = Promise.resolve().then(() => this.drain());
    }
  }

  async drain() {
    while (this.queue.length > 0) {
      const { make, anchor } = this.queue.shift();
      const text = await make();
      this.blank &&= text === '';
      this.parsed = new Promise((done) => {
        this.terminal.write(text, () => {
          if (anchor) {
            this.markAnchor();
          }
          done();
        });
      });
    }
    this.painting = null;
  }
}

Screen.SHOWN_LIMIT = 100000;
