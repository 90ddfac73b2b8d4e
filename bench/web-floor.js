// SPDX-License-Identifier: MIT
//
// The web benchmark's floor: in place of web/program.js, a program that
// writes absval's prompt at once and then waits for input, as absval does,
// with no .wasm to load, compile or run. The page with it costs what the
// terminal alone costs. CMake fills in the prompt's EUC-KR bytes.
'use strict';

class Program {
  async run(terminal) {
    const bytes = '@ABSVAL_PROMPT_HEX_PLAIN@'.match(/../g).map((byte) => parseInt(byte, 16));
    terminal.output(new TextDecoder('euc-kr').decode(new Uint8Array(bytes)));
    await terminal.readable();
    return terminal.signal ?? 0;
  }
}

Program.loading = Promise.resolve(new Program());
