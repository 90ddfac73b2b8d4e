// SPDX-License-Identifier: MIT
//
// A Unix terminal's line discipline in canonical mode, as an xterm.js add-on:
// what stands between the keyboard and a program's reads.
//
// From the moment the terminal opens, keys are echoed and collected into the
// line being edited, whether or not a program reads yet (type-ahead):
//
//   Enter              sends the line, with a line end
//   Backspace          erases the last character
//   Ctrl-U             erases the line
//   Ctrl-W             erases the last word: first what is not a letter, a
//                      digit or _, then what is (as Linux counts a word)
//   Ctrl-D             sends the line so far, without a line end; at the
//                      start of a line, the end of input
//   Ctrl-C, Ctrl-\     interrupt: the line and all that was sent but not
//                      read are dropped; `signal` becomes 130 or 131, the
//                      status a shell gives a program ended so
//   Ctrl-R             shows the line again on a new row
//   Ctrl-S, Ctrl-Q, Ctrl-Z   nothing: a page neither stops its output nor
//                      suspends a program
//   anything else      goes into the line: Tab and printable characters as
//                      themselves, other control characters echoed as ^X
//
// A read takes at most one line, as a terminal's does. Line feeds that the
// program writes become CR LF on the screen, as a terminal's output does.
//
// A line holds at most LINE_BYTES bytes of UTF-8, its line end included, as
// a Linux terminal's does: once it is full, every further key first drops
// its last character, so that the last character typed stands in the last
// place and a line end always finds room. What is typed beyond the limit is
// still echoed, as there.
//
// Keys that arrive together (a paste) are taken together: the screen is
// brought up to date once for them all, not once a character.
//
// Echo: a character typed at the end of the line is written as it comes;
// when the line changes otherwise, it is drawn again from where it starts
// (its anchor), so an erased character gives back exactly the cells it took,
// however wide, across wrapped rows. When the program writes while a line is
// being edited, the line moves to follow what it wrote. Everything written is
// also kept, so that the screen can be drawn anew after a resize, and told,
// as it stays on the screen, to `onRecord` (a mirror for screen readers).
'use strict';

class LineDiscipline {
  constructor() {
    this.encoder = new TextEncoder();
    this.shown = '';       // what the screen holds, as written to it
    this.drawn = '';       // the line as drawn on the screen after the anchor
    this.anchor = { row: 0, col: 0 };
    this.updateQueued = false;  // whether the last paint queued is an update not yet begun
    this.onRecord = () => {};  // (text), or (null) when the screen is cleared
    this.reopen();
  }

  // A new session on an empty screen: nothing typed, sent or shown.
  restart() {
    this.reopen();
    this.paint('\x1bc', () => {
      this.onRecord(null);
      this.shown = '';
      this.drawn = '';
      this.markAnchor();
    });
  }

  // Keys are taken again, from an empty line.
  reopen() {
    this.clearLine();
    this.sent = [];        // lines sent and not yet read (Uint8Array), null for an end of input
    this.signal = null;    // the status of an interrupt, until the page clears it
    this.closed = false;   // when set, keys are left alone: no program will read them
  }

  // The line being edited: its characters, kept as an array so that a key
  // costs the same however long the line is; how many bytes of UTF-8 they
  // take; and the line as echoed, which goes on beyond the limit.
  get line() {
    return this.characters.join('');
  }

  clearLine() {
    this.characters = [];
    this.bytes = 0;
    this.echoed = '';
  }

  // After an erase the screen shows the line as it is.
  setCharacters(characters) {
    this.characters = characters;
    this.bytes = this.encoder.encode(this.line).length;
    this.echoed = this.line;
  }

  // A key finds the line full: its last character gives way.
  makeRoom() {
    if (this.bytes >= LineDiscipline.LINE_BYTES) {
      this.dropLast();
    }
  }

  append(character) {
    this.makeRoom();
    const bytes = utf8Length(character);
    while (this.bytes + bytes > LineDiscipline.LINE_BYTES) {
      this.dropLast();
    }
    this.characters.push(character);
    this.bytes += bytes;
  }

  dropLast() {
    const last = this.characters.pop();
    if (last !== undefined) {
      this.bytes -= utf8Length(last);
    }
  }

  activate(terminal) {
    this.terminal = terminal;
    this.painting = Promise.resolve();
    this.subscription = terminal.onData((data) => this.receive(data));
  }

  dispose() {
    this.subscription.dispose();
  }

  // ---- The keyboard side ----

  receive(data) {
    if (this.closed) {
      return;
    }
    // Runs of characters, between the keys that edit or send the line.
    data.split(LineDiscipline.KEYS).forEach((piece, index) => {
      if (index % 2 === 1) {
        this.key(piece);
      } else if (piece !== '') {
        this.type(piece);
      }
    });
  }

  // Characters that go into the line as they are.
  type(text) {
    for (const character of text) {
      this.append(character);
    }
    this.echoed += text;
    this.update();
  }

  // One of the keys that edit or send the line.
  key(key) {
    this.makeRoom();
    switch (key) {
      case '\r':
      case '\n':
        this.send('\n', '\r\n');
        break;
      case '\x7f':  // Backspace
        this.setCharacters(this.characters.slice(0, -1));
        this.update();
        break;
      case '\x15':  // Ctrl-U
        this.setCharacters([]);
        this.update();
        break;
      case '\x17':  // Ctrl-W
        this.setCharacters(withoutLastWord(this.characters));
        this.update();
        break;
      case '\x04':  // Ctrl-D
        if (this.characters.length === 0) {
          this.sent.push(null);
          this.wakeReader();
        } else {
          this.send('', '');
        }
        break;
      case '\x03':  // Ctrl-C
        this.interrupt('^C', 130);
        break;
      case '\x1c':  // Ctrl-\
        this.interrupt('^\\', 131);
        break;
      case '\x12':  // Ctrl-R
        this.leave(this.echoed, '^R\r\n');
        this.echoed = this.line;
        this.update();
        break;
      default:  // Ctrl-Q, Ctrl-S, Ctrl-Z
        break;
    }
  }

  // The whole line at once, as a text field holds it: as if typed anew.
  setLine(text) {
    if (!this.closed) {
      this.clearLine();
      this.type(text);
    }
  }

  // No program reads any more: keys are left alone until the next session.
  close() {
    this.closed = true;
  }

  // Sends the line with `lineEnd` after it, and moves the screen on by `end`.
  send(lineEnd, end) {
    this.sent.push(this.encoder.encode(this.line + lineEnd));
    this.leave(this.echoed, end);
    this.clearLine();
    this.wakeReader();
  }

  interrupt(echoed, status) {
    this.leave(this.echoed, echoed + '\r\n');
    this.clearLine();
    this.sent = [];
    this.signal = status;
    this.wakeReader();
  }

  // ---- The program's side ----

  // What a read of at most `max` bytes takes: what was sent, up to the end of
  // its first line; an empty array at an end of input; null when nothing has
  // been sent yet.
  read(max) {
    if (this.sent.length === 0) {
      return null;
    }
    const first = this.sent[0];
    if (first === null) {
      this.sent.shift();
      return new Uint8Array(0);
    }
    const length = Math.min(max, first.length);
    if (length === first.length) {
      this.sent.shift();
    } else {
      this.sent[0] = first.subarray(length);
    }
    return first.subarray(0, length);
  }

  // Whether a read would find something.
  hasInput() {
    return this.sent.length > 0;
  }

  // Resolves once a read would find something, or an interrupt came.
  readable() {
    return new Promise((resolve) => {
      this.waiting = resolve;
      if (this.sent.length > 0 || this.signal !== null) {
        this.wakeReader();
      }
    });
  }

  wakeReader() {
    const waiting = this.waiting;
    this.waiting = null;
    waiting?.();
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

  // ---- The screen ----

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

  // Brings the screen up to date with the line being edited. Updates asked
  // for while one is still queued are that one: it draws the line as it is
  // when its turn comes.
  update() {
    if (this.updateQueued) {
      return;
    }
    this.paint(() => {
      this.updateQueued = false;
      return this.draw(this.echoed);
    });
    this.updateQueued = true;
  }

  // The line `line` leaves the editor: drawn, then `end` after it, and kept
  // on the screen; the next line starts after it.
  leave(line, end) {
    this.paint(() => this.draw(line) + end, () => {
      this.record(echo(line) + end);
      this.drawn = '';
      this.markAnchor();
    });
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
    this.onRecord(text);
    this.shown += text;
    if (this.shown.length > LineDiscipline.SHOWN_LIMIT) {
      const cut = this.shown.indexOf('\n', this.shown.length - LineDiscipline.SHOWN_LIMIT);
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

LineDiscipline.SHOWN_LIMIT = 100000;
// Linux's terminals keep 4 095 bytes of a line and its line end.
LineDiscipline.LINE_BYTES = 4096;
// The keys that edit or send the line, or are consumed (see the top), in a
// pattern that splits what is typed at them and keeps them.
LineDiscipline.KEYS = /([\r\n\x7f\x15\x17\x04\x03\x1c\x12\x11\x13\x1a])/;

// How many bytes of UTF-8 a character takes.
function utf8Length(character) {
  const code = character.codePointAt(0);
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// How a line is echoed: control characters as ^X, Tab as itself (to the
// next tab stop), C1 controls as the replacement character, so that nothing
// typed can drive the terminal.
function echo(text) {
  return text
    .replace(/[\x00-\x08\x0a-\x1f\x7f]/g, (code) => '^' + String.fromCharCode(code.charCodeAt(0) ^ 0x40))
    .replace(/[\x80-\x9f]/g, '\ufffd');
}

// The line's characters without its last word, as Linux's Ctrl-W leaves it: it erases
// backwards what is not a word character until it has met one, then word
// characters (letters, digits, _ and, as Linux counts them, most characters
// beyond ASCII) up to the next one that is not.
function withoutLastWord(line) {
  const characters = [...line];
  let seenWord = false;
  while (characters.length > 0) {
    const last = characters[characters.length - 1];
    if (/^[A-Za-z0-9_]$/.test(last) || last.codePointAt(0) >= 0x80) {
      seenWord = true;
    } else if (seenWord) {
      break;
    }
    characters.pop();
  }
  return characters;
}
