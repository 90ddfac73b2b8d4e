// SPDX-License-Identifier: MIT
//
// The terminal's character widths of Unicode 11 (xterm.js's add-on), handed
// from the page's last script (unicode.js), which comes after the program's
// block, to the terminal (terminal.js), whose script came first: the
// add-on's bytes and the making of its tables come after all that the
// prompt needs, rather than before it.

const EVENT = 'absval-unicode-widths';

// Hands `addon` to the terminal.
export function offerWidths(document, addon) {
  document.dispatchEvent(new CustomEvent(EVENT, { detail: addon }));
}

// Calls `take` with the add-on once it is offered.
export function onWidths(document, take) {
  document.addEventListener(EVENT, (event) => take(event.detail), { once: true });
}
