// SPDX-License-Identifier: MIT
//
// The page's last script: it offers the terminal the widths of Unicode 11
// (widths.js says why in a script of its own), once the browser is idle,
// after the program has started: making the add-on's tables would
// otherwise hold up the program's start on a slow phone.

import { Unicode11Addon } from '@xterm/addon-unicode11';
import { offerWidths } from './widths.js';

const whenIdle = window.requestIdleCallback ?? ((then) => setTimeout(then, 0));
whenIdle(() => offerWidths(document, new Unicode11Addon()), { timeout: 1000 });
