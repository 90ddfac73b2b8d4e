// SPDX-License-Identifier: MIT
//
// A person's keyboard and mouse at an X display: X key events and clicks
// (xdotool) at the windows of a display with a window manager (openbox,
// which gives a window the keyboard's focus, and Alt+Tab), so that every
// key goes where a person's goes: through an input method, and to the
// browser's own shortcuts. A driver's keys reach only the page. Used by the
// tests that type at the page in a real window (input_method.mjs,
// x_keys.mjs); and what they share of reading a run off the page.

import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { bare, sleep } from './terminal_keys.mjs';

const run = promisify(execFile);

// The pause between two keys, as a person types.
export const KEY_MS = 120;

export class Display {
  // `xdotool`, `openbox`: the programs.
  constructor({ xdotool, openbox }) {
    this.xdotool = (...words) => run(xdotool, words);
    this.openbox = openbox;
  }

  // Starts the window manager, with the environment `env`; resolves with
  // what stops it.
  async startWindowManager(env) {
    const child = spawn(this.openbox, [], { env, stdio: 'ignore' });
    return async () => {
      child.kill();
      await (child.exitCode ?? new Promise((resolve) => child.once('exit', resolve)));
    };
  }

  // Types `keys` (X names, space-separated) at whatever has the display's
  // focus, one after another at a person's pace; a name that `actions` has
  // is done instead (a click, say).
  async type(keys, actions = {}) {
    for (const key of keys.split(' ')) {
      if (Object.hasOwn(actions, key)) {
        await actions[key]();
      } else {
        await this.xdotool('key', '--clearmodifiers', key);
      }
      await sleep(KEY_MS);
    }
  }

  // The visible windows whose name matches `pattern` (a regular
  // expression), none if no window does. xdotool before 3.20211022 dies of
  // BadWindow when any window goes away while it searches (its issue #60,
  // Debian 12's xdotool has it): such a search is made again.
  async windowsNamed(pattern) {
    for (;;) {
      try {
        return (await this.xdotool('search', '--onlyvisible', '--name', pattern)).stdout.trim().split('\n');
      } catch (error) {
        if (!error.stderr.includes('BadWindow')) {
          if (error.code === 1 && error.stderr === '') {
            return [];
          }
          throw error;
        }
      }
    }
  }

  // Waits until a visible window's name matches `pattern`; resolves with
  // the first such window.
  async windowNamed(pattern) {
    for (;;) {
      const [window] = await this.windowsNamed(pattern);
      if (window) {
        return window;
      }
      await sleep(100);
    }
  }

  async activeWindow() {
    return (await this.xdotool('getactivewindow')).stdout.trim();
  }

  // Clicks (`count` times, two for a double click) at (x, y) of `window`,
  // the active one unless given.
  async click(x, y, { window, count = 1 } = {}) {
    const target = window ?? await this.activeWindow();
    await this.xdotool('mousemove', '--window', target, String(Math.round(x)), String(Math.round(y)),
      'click', '--repeat', String(count), '--delay', '80', '1');
    await sleep(KEY_MS);
  }

  // Clicks the page of the active browser window at the point that
  // `where(arg)` finds, evaluated in the page ({ x, y } in its viewport):
  // the viewport lies at the bottom of the window, below its toolbars, in
  // the middle.
  async clickPage(page, where, arg = null, options = {}) {
    const window = await this.activeWindow();
    const geometry = Object.fromEntries((await this.xdotool('getwindowgeometry', '--shell', window)).stdout
      .trim().split('\n').map((line) => line.split('=')));
    const [point, viewport] = await Promise.all([page.evaluate(where, arg),
      page.evaluate(() => ({ width: window.innerWidth, height: window.innerHeight }))]);
    await this.click(point.x + (Number(geometry.WIDTH) - viewport.width) / 2,
      point.y + Number(geometry.HEIGHT) - viewport.height, { window, ...options });
  }
}

// For Display.clickPage: the middle of the first character of the last
// `text` that the terminal's rows show.
export function onText(text) {
  const rows = [...document.querySelectorAll('.xterm-rows > div')].reverse();
  for (const row of rows) {
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.lastIndexOf(text);
      if (at !== -1) {
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + 1);
        const box = range.getBoundingClientRect();
        return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      }
    }
  }
  throw new Error(`the screen shows no ${text}`);
}

// For Display.clickPage: a point of the terminal's screen in its last
// row, near its left edge, where a click gives the terminal the keys.
export function onTerminalScreen() {
  const box = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
  return { x: box.left + 20, y: box.bottom - 5 };
}

// ---- A run, read off the page

// What a run's screen shows from its prompt up to its answer, however it
// wrapped, blanks aside: the prompt and the line.
export const lineOf = (run, leadIn) => {
  const text = bare(run);
  const end = text.indexOf(bare(leadIn));
  return end === -1 ? text : text.slice(0, end);
};
