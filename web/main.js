// SPDX-License-Identifier: MIT
//
// The page's entry: the program first, so that it starts compiling before
// the terminal's modules run, then the page that runs it.

import { loading } from './program.js';
import { startPage } from './page.js';

startPage(loading);
