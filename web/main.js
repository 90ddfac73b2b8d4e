// SPDX-License-Identifier: MIT
//
// The page's entry: absval.wasm, loaded as soon as its block has been read
// (program.js), and the page started on it (start.js).

import { page } from 'absval-facts';
import { Program } from './program.js';
import { startPage } from './start.js';

const loading = Program.load(document, page.programBlock);
loading.catch(() => {});  // told by the page once its terminal is open
startPage(document, loading);
