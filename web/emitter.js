// SPDX-License-Identifier: MIT
//
// An event, as xterm.js's add-ons offer them: `event(listener)` subscribes
// and returns what disposes of the subscription; `fire(value)` tells every
// listener.

export class Emitter {
  constructor() {
    this.listeners = new Set();
    this.event = (listener) => {
      this.listeners.add(listener);
      return { dispose: () => this.listeners.delete(listener) };
    };
  }

  fire(value) {
    for (const listener of [...this.listeners]) {
      listener(value);
    }
  }
}
