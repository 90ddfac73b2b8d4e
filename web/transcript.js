// SPDX-License-Identifier: MIT
//
// The screen as a screen reader hears it: the terminal's rows are hidden
// from screen readers, and what stays on its screen (the program's output,
// and each line once it is sent), as the tty tells it (tty.js), is told
// again, a row to a line, in a log that they read (an element with
// role="log"). The transcript owns the log and the last line.
//
// A row keeps ROW_LIMIT characters; a longer one (a long paste) is told by
// its start and by how many more characters it held, rather than read out
// whole.
//
// The last row that holds anything (the prompt while the program waits, the
// answer once it has ended) is also kept in an element of its own, which
// describes what takes the focus then (aria-describedby): a live region's
// news can be dropped by a screen reader when a key is pressed or the focus
// moves at the same moment, the focus's own announcement cannot. It is
// `lastLine` to whoever asks.
//
// What the screen shows before the page has loaded (the first prompt, when
// the program is quick) goes into the log only once it has (`pageLoaded`,
// which start.js calls a moment after the load):
// a screen reader drops a live region's news from a page it has not yet
// taken in (Orca: "not in active tab"), and takes a page in once the
// browser tells it loaded.

export class Transcript {
  // `log` holds the rows, at most `rows` of them (as the terminal's
  // scrollback does, the oldest go); `lastLineElement` the last that holds
  // anything.
  constructor(log, lastLineElement, rows) {
    this.log = log;
    this.lastLineElement = lastLineElement;
    this.lastLine = '';
    this.rows = rows;
    this.rowLength = 0;  // the characters of the last row, cut ones too
    // Where rows go: until the page has loaded a fragment that holds them
    // for the log, then the log.
    this.rowsGoTo = document.createDocumentFragment();
  }

  // The page has loaded, and a screen reader has taken it in: the rows so
  // far go into the log, and the rows from now on.
  pageLoaded() {
    this.log.append(this.rowsGoTo);
    this.rowsGoTo = this.log;
  }

  // What now stays on the screen: the first row goes on in the last, each
  // other begins a row of its own.
  record(rows) {
    // The rows before the last are as they were: the last that holds
    // anything is among the rows written now, or it is the one kept.
    const log = this.rowsGoTo;
    let last = null;
    rows.forEach((piece, index) => {
      if (index > 0 || log.lastChild === null) {
        log.append(document.createElement('div'));
        this.rowLength = 0;
      }
      this.addToRow(log.lastChild, piece);
      last = log.lastChild.textContent || last;
    });
    while (log.childElementCount > this.rows) {
      log.firstChild.remove();
    }
    if (last !== null) {
      this.lastLine = last;
      this.lastLineElement.textContent = last;
    }
  }

  addToRow(row, piece) {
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
