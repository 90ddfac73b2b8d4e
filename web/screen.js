// SPDX-License-Identifier: MIT
//
// The screen of a terminal (an xterm.js Terminal): what the program writes,
// and the line being edited, echoed after it.
//
// Line feeds that the program writes become CR LF, as a terminal's output
// does. A line that grows at its end is echoed as it grows; a line that
// changes otherwise is drawn again from where it starts (its anchor), so an
// erased character gives back exactly the cells it took, however wide,
// across wrapped rows. When the program writes while a line is being edited,
// the line moves to follow what it wrote. What stays on the screen (the
// program's output, and each line once it has left the editor) is kept, so
// that the screen can be drawn anew after a resize, and told to `onRecord`
// as it comes (a mirror for screen readers).

// A listener list, as xterm.js's add-ons offer events: `event(listener)`
// subscribes and returns what disposes of the subscription.
class Emitter {
  constructor() {
    this.listeners = new Set();
    this.event = (listener) => {
      this.listeners.add(listener);
      return { dispose: () => this.listeners.delete(listener) };
    };
  }

  fire(value) {
    for (const listener of this.listeners) {
      listener(value);
    }
  }
}

export class Screen {
  constructor(terminal) {
    this.terminal = terminal;
    this.shown = '';       // what the screen holds, as written to it
    this.line = '';        // the line being edited, as it is to be shown
    this.drawn = '';       // the line as drawn on the screen after the anchor
    this.anchor = { row: 0, col: 0 };
    this.painting = Promise.resolve();
    this.updateQueued = false;  // whether the last paint queued is an update not yet begun
    this.recorded = new Emitter();
    // (text): what now stays on the screen; (null): the screen was cleared.
    this.onRecord = this.recorded.event;
  }

  // An empty screen, for a new session.
  clear() {
    this.line = '';
    this.paint('\x1bc', () => {
      this.recorded.fire(null);
      this.shown = '';
      this.drawn = '';
      this.markAnchor();
    });
  }

  // Shows the line being edited as `line`.
  showLine(line) {
    this.line = line;
    this.update();
  }

  // The line `line` leaves the editor: drawn, then `end` after it, and kept
  // on the screen; the next line starts after it, empty.
  leaveLine(line, end) {
    this.line = '';
    this.paint(() => this.draw(line) + end, () => {
      this.record(echo(line) + end);
      this.drawn = '';
      this.markAnchor();
    });
  }

  // What the program writes.
  output(text) {
    text = text.replace(/\n/g, '\r\n');
    this.paint(() => (this.drawn === '' ? '' : this.backToAnchor()) + text, () => {
      this.record(text);
      this.drawn = '';
      this.markAnchor();
    });
    this.update();
  }

  // Resolves once everything so far is on the screen.
  settled() {
    return this.painting;
  }

  // The terminal is resized by `resize`, and the screen drawn anew at its
  // new size from what it held.
  refit(resize) {
    this.paint(() => {
      resize();
      this.drawn = '';
      return '\x1bc' + this.shown;
    }, () => this.markAnchor());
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
      return this.draw(this.line);
    });
    this.updateQueued = true;
  }

  // What takes the screen from the line as drawn to `line`: the characters
  // added at its end, or the whole line drawn again from its anchor.
  draw(line) {
    const drawn = this.drawn;
    this.drawn = line;
    if (line.startsWith(drawn)) {
      return echo(line.slice(drawn.length));
    }
    return this.backToAnchor() + echo(line);
  }

  // What takes the cursor back to the anchor and clears everything after
  // it; when the anchor has scrolled out of reach, what clears the screen
  // and writes again all it held.
  backToAnchor() {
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
    this.recorded.fire(text);
    this.shown += text;
    if (this.shown.length > Screen.SHOWN_LIMIT) {
      const cut = this.shown.indexOf('\n', this.shown.length - Screen.SHOWN_LIMIT);
      this.shown = cut === -1 ? '' : this.shown.slice(cut + 1);
    }
  }

  // Writes to the terminal in order. `text` may be a function: it is called
  // once all written before it is on the terminal's buffer, so that it can
  // read where the cursor stands. `after` is called once this is too.
  paint(text, after) {
    this.updateQueued = false;
    this.painting = this.painting.then(() => new Promise((done) => {
      this.terminal.write(typeof text === 'function' ? text() : text, () => {
        after?.();
        done();
      });
    }));
  }
}

Screen.SHOWN_LIMIT = 100000;

// How a line is echoed: control characters as ^X, Tab as itself (to the
// next tab stop), C1 controls as the replacement character, so that nothing
// typed can drive the terminal.
function echo(text) {
  return text
    .replace(/[\x00-\x08\x0a-\x1f\x7f]/g, (code) => '^' + String.fromCharCode(code.charCodeAt(0) ^ 0x40))
    .replace(/[\x80-\x9f]/g, '\ufffd');
}
