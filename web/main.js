// SPDX-License-Identifier: MIT
//
// The page's entry: the program, which loads once its block has been read,
// and the page that runs it.

import { loading } from './program.js';
import { startPage } from './page.js';

startPage(loading);
