// SPDX-License-Identifier: MIT
//
// The tty's read queue: what the line editor has sent and a program has not
// yet read: the lines, as bytes, and the ends of input, in the order they
// came; and an interrupt, which drops them all. The tty (tty.js) fills it,
// and its standard input takes from it, and waits on `onSent` when it finds
// nothing.

import { Emitter } from './emitter.js';

export class InputQueue {
  constructor() {
    this.sent = new Emitter();
    // (): a line, an end of input or an interrupt was sent.
    this.onSent = this.sent.event;
    this.clear();
  }

  // Nothing sent, nothing interrupted: as at the start of a run.
  clear() {
    this.lines = [];              // Uint8Array a line, null an end of input
    this.interruptStatus = null;  // the exit status an interrupt asks for (130, 131), until cleared
  }

  // An interrupt that came before the program ran has done its work: it
  // dropped what was typed.
  forgetInterrupt() {
    this.interruptStatus = null;
  }

  push(line) {
    this.lines.push(line);
    this.sent.fire();
  }

  end() {
    this.push(null);
  }

  // Drops all that was sent, and asks that the program end with `status`,
  // as a shell tells a program ended by a signal.
  interrupt(status) {
    this.lines = [];
    this.interruptStatus = status;
    this.sent.fire();
  }

  // Whether nothing is there to take.
  get empty() {
    return this.lines.length === 0;
  }

  // What a read of at most `max` bytes takes: what was sent, up to the end
  // of its first line; an empty array at an end of input; null when nothing
  // has been sent yet.
  take(max) {
    if (this.lines.length === 0) {
      return null;
    }
    const first = this.lines[0];
    if (first === null) {
      this.lines.shift();
      return new Uint8Array(0);
    }
    const length = Math.min(max, first.length);
    if (length === first.length) {
      this.lines.shift();
    } else {
      this.lines[0] = first.subarray(length);
    }
    return first.subarray(0, length);
  }
}
