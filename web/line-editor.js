// SPDX-License-Identifier: MIT
//
// The line editor of a Unix terminal in canonical mode: keys in; the echo, a
// sent line, an end of input and an interrupt out, to its tty (tty.js),
// which owns the rest: where they go, and when keys are taken at all.
//
// Keys are echoed and collected into the line being edited, whether or not
// a program reads yet (type-ahead). The keys (KEYS, below, is their one
// list):
//
//   Enter              sends the line, with a line end
//   Backspace          erases the last character
//   Ctrl-U             erases the line
//   Ctrl-W             erases the last word: first what is not a letter, a
//                      digit or _, then what is (as Linux counts a word)
//   Ctrl-D             sends the line so far, without a line end; at the
//                      start of a line, the end of input
//   Ctrl-C, Ctrl-\     interrupt: the line is dropped, and the program is to
//                      end with 130 or 131, the status a shell gives a
//                      program ended so
//   Ctrl-R             shows the line again on a new row
//   Ctrl-S, Ctrl-Q, Ctrl-Z   nothing: a page neither stops its output nor
//                      suspends a program
//   anything else      goes into the line: Tab and printable characters as
//                      themselves
//
// The echo shows control characters as ^X (Tab as itself, to the next tab
// stop) and C1 controls as the replacement character, so that nothing typed
// can drive the terminal. Its line ends are line feeds, as a program's
// output's are.
//
// A line holds at most LINE_BYTES bytes of UTF-8, its line end included, as
// a Linux terminal's does: once it is full, every further key first drops
// its last character, so that the last character typed stands in the last
// place and a line end always finds room. What is typed beyond the limit is
// still echoed, as there.
//
// Keys that arrive together (a paste) are taken together: the characters
// between the keys above go in as one run, and echoed once for them all.

export class LineEditor {
  // `out` takes what the keys make:
  //   echo(echoed)          the line being edited is now shown as `echoed`
  //   commit(echoed, end)   the line as shown (`echoed`), with `end` after
  //                         it, stays on the screen; what is echoed next
  //                         is shown after it
  //   send(bytes)           a line is sent (UTF-8, its line end included)
  //   endOfInput()          the end of input is sent
  //   interrupt(status)     an interrupt, that asks for the exit status
  constructor(out) {
    this.out = out;
    this.encoder = new TextEncoder();
    this.clearLine();
  }

  // The line being edited is dropped, and stays shown as it is, with
  // nothing after it; the next starts empty.
  flush() {
    this.out.commit(this.echoed, '');
    this.clearLine();
  }

  receive(data) {
    data.split(KEY_PATTERN).forEach((piece, index) => {
      if (index % 2 === 1) {
        this.makeRoom();
        KEYS.get(piece)(this);
      } else if (piece !== '') {
        this.type(piece);
      }
    });
  }

  // The whole line at once, as a text field holds it: as if typed anew.
  setLine(text) {
    this.clearLine();
    this.type(text);
  }

  // ---- The line: its characters, kept as an array so that a key costs the
  // same however long the line is; how many bytes of UTF-8 they take; and
  // the line as echoed, which goes on beyond the limit.

  get line() {
    return this.characters.join('');
  }

  clearLine() {
    this.characters = [];
    this.bytes = 0;
    this.echoed = '';
  }

  // After an erase the line is shown as it is.
  setCharacters(characters) {
    this.characters = characters;
    this.bytes = this.encoder.encode(this.line).length;
    this.echoed = echo(this.line);
    this.out.echo(this.echoed);
  }

  // A key finds the line full: its last character gives way.
  makeRoom() {
    if (this.bytes >= LineEditor.LINE_BYTES) {
      this.dropLast();
    }
  }

  append(character) {
    this.makeRoom();
    const bytes = utf8Length(character);
    while (this.bytes + bytes > LineEditor.LINE_BYTES) {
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

  // ---- What the keys do

  // Characters that go into the line as they are.
  type(text) {
    for (const character of text) {
      this.append(character);
    }
    this.echoed += echo(text);
    this.out.echo(this.echoed);
  }

  // Sends the line with `lineEnd` after it, which its echo ends with too.
  send(lineEnd) {
    const line = this.encoder.encode(this.line + lineEnd);
    this.out.commit(this.echoed, lineEnd);
    this.clearLine();
    this.out.send(line);
  }

  endOfFile() {
    if (this.characters.length === 0) {
      this.out.endOfInput();
    } else {
      this.send('');
    }
  }

  interrupt(echoed, status) {
    this.out.commit(this.echoed, echoed + '\n');
    this.clearLine();
    this.out.interrupt(status);
  }

  reprint() {
    this.out.commit(this.echoed, '^R\n');
    this.echoed = echo(this.line);
    this.out.echo(this.echoed);
  }
}

// Linux's terminals keep 4 095 bytes of a line and its line end.
LineEditor.LINE_BYTES = 4096;

// The keys that edit or send the line, or are consumed (see the top), and
// what each does; every other character is typed into the line.
const KEYS = new Map([
  ['\r', (line) => line.send('\n')],                                             // Enter
  ['\n', (line) => line.send('\n')],                                             // Ctrl-J
  ['\x7f', (line) => line.setCharacters(line.characters.slice(0, -1))],          // Backspace
  ['\x15', (line) => line.setCharacters([])],                                    // Ctrl-U
  ['\x17', (line) => line.setCharacters(withoutLastWord(line.characters))],      // Ctrl-W
  ['\x04', (line) => line.endOfFile()],                                          // Ctrl-D
  ['\x03', (line) => line.interrupt('^C', 130)],                                 // Ctrl-C
  ['\x1c', (line) => line.interrupt('^\\', 131)],                                // Ctrl-\
  ['\x12', (line) => line.reprint()],                                            // Ctrl-R
  ['\x11', () => {}],                                                            // Ctrl-Q
  ['\x13', () => {}],                                                            // Ctrl-S
  ['\x1a', () => {}],                                                            // Ctrl-Z
]);

// A pattern that splits what is typed at the keys above and keeps them,
// made from their list, so that every key listed is found.
const KEY_PATTERN = new RegExp(`([${[...KEYS.keys()]
  .map((key) => `\\u${key.charCodeAt(0).toString(16).padStart(4, '0')}`).join('')}])`);

// How a line is echoed: control characters as ^X, Tab as itself (to the
// next tab stop), C1 controls as the replacement character.
function echo(text) {
  return text
    .replace(/[\x00-\x08\x0a-\x1f\x7f]/g, (code) => '^' + String.fromCharCode(code.charCodeAt(0) ^ 0x40))
    .replace(/[\x80-\x9f]/g, '\ufffd');
}

// How many bytes of UTF-8 a character takes.
function utf8Length(character) {
  const code = character.codePointAt(0);
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// The line's characters without its last word, as Linux's Ctrl-W leaves it:
// it erases backwards what is not a word character until it has met one,
// then word characters (letters, digits, _ and, as Linux counts them, most
// characters beyond ASCII) up to the next one that is not.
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
