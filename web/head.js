// SPDX-License-Identifier: MIT
//
// The script of the page's head, which runs before the body is parsed: it
// gives the page its font (font.js).

import { addFont } from './font.js';

addFont(document);
