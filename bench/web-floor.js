// SPDX-License-Identifier: MIT
//
// The web benchmark's floor: the page, run with a program that writes
// absval's prompt at once and then waits for input, as absval does, in place
// of absval.wasm, which it neither loads, compiles nor runs. The page with it
// costs what the terminal alone costs.

import { texts } from 'absval-facts';
import { startPage } from '../web/start.js';

// A program as Program (web/program.js) is: run(descriptors) resolves with
// the exit status; standard input can wait (program.js says how).
class FloorProgram {
  async run([stdin, stdout]) {
    const bytes = Uint8Array.from(texts.prompt.hex.match(/../g), (byte) => parseInt(byte, 16));
    stdout.write(bytes);
    return (await stdin.wait()) ?? 0;
  }
}

startPage(document, Promise.resolve(new FloorProgram()));
