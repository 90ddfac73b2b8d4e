// SPDX-License-Identifier: MIT
//
// What a terminal has sent and a program has not yet read: the lines, as
// bytes, and the ends of input, in the order they came; and an interrupt,
// which drops them all. The line discipline fills it; the program's standard
// input reads it.

export class InputQueue {
  constructor() {
    this.waiting = null;  // the resolver of a reader that waits
    this.awaiting = [];   // the resolvers of those who await that
    this.clear();
  }

  // Nothing sent, nothing interrupted: as at the start of a run.
  clear() {
    this.lines = [];      // Uint8Array a line, null an end of input
    this.signal = null;   // the status of an interrupt (130, 131), until cleared
  }

  // An interrupt that came before the program ran has done its work: it
  // dropped what was typed.
  forgetInterrupt() {
    this.signal = null;
  }

  push(line) {
    this.lines.push(line);
    this.wake();
  }

  end() {
    this.push(null);
  }

  // Drops all that was sent, and ends the program with `status`, as a
  // shell tells a program ended by a signal.
  interrupt(status) {
    this.lines = [];
    this.signal = status;
    this.wake();
  }

  // What a read of at most `max` bytes takes: what was sent, up to the end
  // of its first line; an empty array at an end of input; null when nothing
  // has been sent yet.
  read(max) {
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

  // Whether a read would find something.
  hasInput() {
    return this.lines.length > 0;
  }

  // Resolves once a reader next has to wait for input.
  awaited() {
    return new Promise((resolve) => {
      this.awaiting.push(resolve);
    });
  }

  // Resolves once a read would find something, or an interrupt came.
  readable() {
    for (const resolve of this.awaiting.splice(0)) {
      resolve();
    }
    return new Promise((resolve) => {
      this.waiting = resolve;
      if (this.lines.length > 0 || this.signal !== null) {
        this.wake();
      }
    });
  }

  wake() {
    const waiting = this.waiting;
    this.waiting = null;
    waiting?.();
  }
}
