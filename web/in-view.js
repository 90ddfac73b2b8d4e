// SPDX-License-Identifier: MIT
//
// What the visitor must see, kept in view: the terminal's rows of the line
// that matters now (the prompt and the cursor's row, or the answer) and the
// control that takes the next key (the phone's field, "Run again"). The page
// is scrolled as little as it takes to show them all in the visual viewport
// (what the window shows, less a phone's keyboard); where they do not all
// fit, the terminal's rows win, from their first. The focus moves without
// the browser's own scroll (focus({ preventScroll })), which brings a
// focused control to the middle of a short window and takes the rows above
// it out of view.

// Focuses `element` and brings into view the terminal's line that holds
// the buffer row `row` (its wrapped rows), the cursor's row, and `element`.
export function focusInView(terminal, row, element = null) {
  (element ?? terminal.textarea).focus({ preventScroll: true });
  showInView(terminal, row, element);
}

// Brings into view the rows of the line that holds the buffer row `row`,
// from its first, down to the cursor's row, and `element` below them.
function showInView(terminal, row, element) {
  const buffer = terminal.buffer.active;
  let first = row;
  while (first > 0 && buffer.getLine(first)?.isWrapped) {
    first -= 1;
  }
  const screen = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
  const rowHeight = screen.height / terminal.rows;
  const rowTop = (y) => screen.top + Math.max(0, y - buffer.viewportY) * rowHeight;
  const top = rowTop(first);
  let bottom = rowTop(Math.max(row, buffer.baseY + buffer.cursorY)) + rowHeight;
  if (element !== null) {
    bottom = Math.max(bottom, element.getBoundingClientRect().bottom);
  }
  const view = window.visualViewport ?? { offsetTop: 0, height: window.innerHeight };
  const [viewTop, viewBottom] = [view.offsetTop, view.offsetTop + view.height];
  let by = 0;
  if (top < viewTop || bottom - top > viewBottom - viewTop) {
    by = top - viewTop;
  } else if (bottom > viewBottom) {
    by = bottom - viewBottom;
  }
  if (by !== 0) {
    window.scrollBy({ top: by, behavior: 'instant' });
  }
}

// The buffer row where the cursor is. (At a run's end it starts a new line:
// the answer's last row is the one before it.)
export const cursorRow = (terminal) => terminal.buffer.active.baseY + terminal.buffer.active.cursorY;
