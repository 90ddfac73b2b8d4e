// SPDX-License-Identifier: MIT
//
// The table of keys typed at the prompt: a row each, its keys (steps, as
// terminal_keys.mjs has them), what the screen must then show besides, and
// the cells the line typed takes on the page's screen. One table, two
// readers: the browser suite types each row at the page (browser.mjs), the
// modules' suite gives it to the page's tty (web_modules.mjs), and each
// compares the answer and the exit status with the native program's on a
// real terminal for the same keys.

import { Backspace, ctrl, Enter, Left, paste, Tab, times } from './terminal_keys.mjs';

// `texts`: the program's texts (terminal_keys.mjs's textsOf).
export const keyRows = ({ prompt, leadIn, answer }) => [
  // name                                         keys                                             the screen shows
  ['a number and Enter',                           ['-8', Enter]],
  ['Backspace over a wide character',              ['-1가', Backspace, Backspace, '4', Enter],       `${prompt}-4\n`],
  ['Backspace over a narrow non-ASCII character',  ['€', Backspace, '3', Enter],                     `${prompt}3\n`],
  ['Backspace back over a wrapped row',            ['x'.repeat(40), ...times(40, Backspace), '5', Enter], `${prompt}5\n${leadIn}`],
  ['Ctrl-U erases the line',                       ['12', ctrl('U'), '3', Enter],                    `${prompt}3\n`],
  ['Ctrl-W erases a word',                         ['5 12', ctrl('W'), Enter]],
  ['Ctrl-W stops at a sign',                       ['-8', ctrl('W'), '9', Enter]],
  ['Tab is a character',                           ['1', Tab, '2', Enter]],
  ['a control character is a character',           [ctrl('A'), '5', Enter],                          `${prompt}^A5\n`],
  ['an arrow key is characters',                   ['5', Left, '6', Enter]],
  ['Ctrl-D at the start ends the input',           [ctrl('D')],                                      `${prompt}${answer(0, 0)}`],
  ['Ctrl-D mid-line sends the line so far',        ['12', ctrl('D'), '3', Enter]],
  ['Ctrl-D twice ends the input mid-line',         ['-12', ctrl('D'), ctrl('D')]],
  ['Ctrl-C stops the program',                     ['12', ctrl('C')]],
  ['Ctrl+V pastes, a line end sends the line',     [paste('-3\n')]],
  ['a pasted second line stays unread',            [paste('4\n5\n')]],
  ['Ctrl+V pastes without a line end',             [paste('-6'), Enter]],
  ['Ctrl+Shift+V pastes too',                      [paste('7\n', { shift: true })]],
  ['a line keeps 4 095 bytes, echoes them all',    [paste(`${' '.repeat(4999)}7`), Enter, '5', Enter],  `7\n5\n${leadIn}`],
  ['a full line: a key first drops its last place', [paste(`${' '.repeat(4094)}2345`), Backspace, '6', Enter]],
  ['a paste of 100 000 digits is taken at once',   [paste(`${'9'.repeat(100000)}\n`)]],
  ['a paste of 1 000 lines is taken at once',      [paste('7\n'.repeat(1000))]],
  // and the cells the line typed takes: from one character to another, so
  // many cells (and with `clear`, nothing drawn in the cells between them);
  // or the characters drawn, not blank cells
  ['an emoji takes two cells',                     ['😀 5', Enter],                                  `${prompt}😀 5\n`, { from: '😀', to: '5', cells: 3 }],
  ['a combining mark joins its character',         ['1\u0301 2', Enter],                             `${prompt}1\u0301 2\n`, { from: '1', to: '2', cells: 2, clear: true }],
  ['Korean that no font has shows as boxes',       ['홍길동 뷁', Enter],                              `${prompt}홍길동 뷁\n`, { drawn: '홍길동 뷁' }],
];
