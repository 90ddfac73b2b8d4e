// SPDX-License-Identifier: MIT
//
// The screen as a screen reader hears it: the terminal's rows are hidden
// from screen readers, and what stays on its screen (the program's output,
// and each line once it is sent) is told again, a row to a line, in a log
// that they read (an element with role="log").
//
// A row keeps ROW_LIMIT characters; a longer one (a long paste) is told by
// its start and by how many more characters it held, rather than read out
// whole.
//
// The last row that holds anything (the prompt while the program waits, the
// answer once it has ended) is also kept in an element of its own, which
// describes what takes the focus then (aria-describedby): a live region's
// news can be dropped by a screen reader when a key is pressed or the focus
// moves at the same moment, the focus's own announcement cannot.

export class Transcript {
  // `log` holds the rows, at most `rows` of them (as the terminal's
  // scrollback does, the oldest go); `lastLine` the last that holds anything.
  constructor(log, lastLine, rows) {
    this.log = log;
    this.lastLine = lastLine;
    this.rows = rows;
    this.rowLength = 0;  // the characters of the last row, cut ones too
  }

  // What now stays on the screen, as Screen's onRecord tells it: the first
  // row goes on in the last, each other begins a row of its own.
  record(rows) {
    // The rows before the last are as they were: the last that holds
    // anything is among the rows written now, or it is the one kept.
    let last = null;
    rows.forEach((piece, index) => {
      if (index > 0 || this.log.lastChild === null) {
        this.log.append(document.createElement('div'));
        this.rowLength = 0;
      }
      this.addToRow(piece);
      last = this.log.lastChild.textContent || last;
    });
    while (this.log.childElementCount > this.rows) {
      this.log.firstChild.remove();
    }
    if (last !== null) {
      this.lastLine.textContent = last;
    }
  }

  addToRow(piece) {
    const row = this.log.lastChild;
    let kept = '';
    for (const character of piece) {
      if (this.rowLength < Transcript.ROW_LIMIT) {
        kept += character;
      }
      this.rowLength += 1;
    }
    row.append(kept);
    if (this.rowLength > Transcript.ROW_LIMIT) {
      const more = this.rowLength - Transcript.ROW_LIMIT;
      row.querySelector('.more')?.remove();
      const note = document.createElement('span');
      note.className = 'more';
      note.textContent = `… (${more}자 더, ${more} more characters)`;
      row.append(note);
    }
  }
}

Transcript.ROW_LIMIT = 100;
