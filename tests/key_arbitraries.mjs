// SPDX-License-Identifier: MIT
//
// Key sequences as people press them, for fast-check to generate: some
// keys, then keys that end the program whatever came before (a number and
// Enter, Ctrl-D twice, Ctrl-C or Ctrl-\), then more keys, as a person's go
// on after the answer. Each key comes after a pause of 0 to PAUSE_MS. The
// keys are this table's own (KEYS), not the page's, so that a key the page
// forgets shows as a difference: every key a terminal gives a meaning to in
// canonical mode, printable characters narrow and wide, numbers, pastes
// with line ends and double Enters. Left out, because the page means them
// to differ: Ctrl-S, Ctrl-Q and Ctrl-Z (a page neither stops its output nor
// suspends a program), and Esc (it leaves the terminal). Typed at the page
// in a browser (key_sequences.mjs) and given to the page's tty
// (web_modules.mjs).

import { Backspace, ctrl, Enter, Left, paste, Right, Tab } from './terminal_keys.mjs';

// The longest pause before a key.
export const PAUSE_MS = 300;

// The sequences, each an array of { step, pause }, for the fast-check `fc`.
export function keySequences(fc) {
  // A key: text typed as it stands, a key by its name, or Ctrl with a key.
  const KEYS = [
    ...'0123456789', '-', '+', ' ', 'a', 'Z', '가', '€', 'é',
    Enter, Tab, Backspace, Left, Right,
    ctrl('U'), ctrl('W'), ctrl('D'), ctrl('A'), ctrl('C'), ctrl('\\'), ctrl('R'),
  ];
  // What a paste holds: characters of the kinds above, and line ends.
  const PASTED = [...'0123456789', '-', ' ', 'a', '가', '€', '\n'];

  const pause = (min = 0) => fc.integer({ min, max: PAUSE_MS });
  const timed = (steps, pauses) => steps.map((step, index) => ({ step, pause: pauses[index] }));
  const anyKey = fc.tuple(fc.constantFrom(...KEYS), pause()).map(([step, ms]) => timed([step], [ms]));
  const number = fc.tuple(fc.oneof(fc.integer(), fc.constantFrom(2147483647, -2147483648, 2147483648)),
    pause()).map(([value, ms]) => timed([String(value)], [ms]));
  const pasted = fc.tuple(fc.array(fc.constantFrom(...PASTED), { minLength: 1, maxLength: 12 }), fc.boolean(), pause())
    .map(([characters, shift, ms]) => timed([paste(characters.join(''), { shift })], [ms]));
  const doubleEnter = fc.tuple(pause(), pause(50)).map((pauses) => timed([Enter, Enter], pauses));
  const step = fc.oneof(
    { weight: 8, arbitrary: anyKey },
    { weight: 2, arbitrary: number },
    { weight: 2, arbitrary: pasted },
    { weight: 1, arbitrary: doubleEnter });
  // Keys after which the program has ended, whatever came before.
  const ending = fc.tuple(fc.constantFrom(['5', Enter], [ctrl('D'), ctrl('D')], [ctrl('C')], [ctrl('\\')]), pause(), pause())
    .map(([steps, ...pauses]) => timed(steps, pauses));
  const sequences = fc.tuple(fc.array(step, { maxLength: 6 }), ending, fc.array(step, { maxLength: 4 }))
    .map(([before, end, after]) => [...before.flat(), ...end, ...after.flat()]);

  return sequences;
}

// A sequence as a report shows it, a key a row.
export const described = (sequence) => sequence.map(({ step, pause: ms }) => {
  const name = typeof step === 'string' ? JSON.stringify(step)
    : step.ctrl ? `Ctrl-${step.ctrl.replace(/^Key/, '').replace('Backslash', '\\')}`
    : step.paste !== undefined ? `paste${step.shift ? ' (Ctrl+Shift+V)' : ''} ${JSON.stringify(step.paste)}`
    : step.name;
  return `  after ${String(ms).padStart(3)} ms  ${name}`;
}).join('\n');
