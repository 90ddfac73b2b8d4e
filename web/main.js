// SPDX-License-Identifier: MIT
//
// The page's entry: absval.wasm, loaded as soon as its block has been read
// (program.js), and the page started on it (start.js). A browser that runs
// no WebAssembly (a locked-down mode, a setting) gets no terminal: its box
// says why, and what to do instead.

import { page } from 'absval-facts';
import { Program } from './program.js';
import { startPage, startWithoutWebAssembly } from './start.js';

if (typeof WebAssembly === 'object') {
  const loading = Program.load(document, page.programBlock);
  loading.catch(() => {});  // told by the page once its terminal is open
  startPage(document, loading);
} else {
  startWithoutWebAssembly(document);
}
