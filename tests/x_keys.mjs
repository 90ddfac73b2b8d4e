// SPDX-License-Identifier: MIT
//
// Every key of the page's key list pressed as a person's keyboard presses
// it: X key events (xdotool) at a browser in a real window on a display
// with a window manager, so that a key reaches the browser's own shortcuts
// as well as the page (a driver's keys reach only the page). Each row is
// typed at the terminal of a page of its own, opened at its prompt and
// given the keys by a click, as a person gives them; the run's answer must
// be the native program's on a real terminal (pty_keys.py) for the bytes
// the row says a terminal sends, its line on the screen as the row says,
// and the page still open. The browser's text-only zoom is pressed so too,
// at the prompt, where the browser has one. A node:test test a browser, run
// on a display and a session bus of its own:
//
//   xvfb-run -a -s '-screen 0 1280x900x24' dbus-run-session --
//   node x_keys.mjs --browser chromium|firefox|webkit
//        --node-modules DIR --facts FACTS.json --bundle DIR
//        --native PROGRAM --pty-keys pty_keys.py --python PYTHON
//        --openbox PROGRAM --xdotool PROGRAM
//
// Ctrl-W is a key the browser keeps: it closes the tab, and the page asks
// first while a line is being typed. WebKit's WebDriver answers a page's
// question itself (it leaves), so in WebKit that row is pressed at a
// MiniBrowser started as a visitor starts it, without a driver, where the
// window must still be open after it.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { after, before, describe } from 'node:test';
import { cannotSet, launchBrowser, serve } from './browser_env.mjs';
import { CASE_MS, suite, test } from './suite.mjs';
import {
  allInView, bare, cellsOf, lastRunOf, nativeTerminal, onTerminal, promptShown, rowsInView, runEnded, screenOf, sleep,
  textsOf,
} from './terminal_keys.mjs';
import { Display, lineOf, onTerminalScreen, onText } from './x_display.mjs';

const { args, facts, engine } = suite('x_keys.mjs', {
  needs: ['browser', 'node-modules', 'facts', 'bundle', 'native', 'pty-keys', 'python', 'openbox', 'xdotool'],
});
const { prompt, leadIn, answer, numbersIn } = textsOf(facts);
const terminal = nativeTerminal(args, facts);
const display = new Display({ xdotool: args.xdotool, openbox: args.openbox });

// How long the browser may take to ask before the page is left.
const ASK_MS = 5_000;

// ---- The rows
// Keys by their X names (xdotool's, space-separated; "select" is a double
// click on the word just typed, "stay" the browser's question before
// leaving answered with Stay, "back" a click on the terminal), the bytes a
// terminal sends for them, and the line the screen then shows after the
// prompt. Where the page's key differs from a terminal's because of the
// browser, the bytes are what the page sends for it.
const ROWS = [
  // key                                         X keys                                        the terminal's bytes  the line shows
  ['Enter sends the line',                       'minus 8 Return',                             '-8\r',               '-8'],
  ['Backspace erases a character',               '1 2 BackSpace 3 Return',                     '12\x7f3\r',          '13'],
  ['Ctrl-U erases the line',                     '9 9 ctrl+u 4 Return',                        '99\x154\r',          '4'],
  // The browser keeps Ctrl-W: nothing is erased, the page stays.
  ['Ctrl-W: the page asks before it is left',    '1 2 space 3 4 ctrl+w stay 5 Return',         '12 345\r',           '12 345'],
  ['Alt+Backspace erases a word, as Ctrl-W does', '1 2 space 3 4 alt+BackSpace 5 Return',      '12 34\x175\r',       '12 5'],
  ['Ctrl-D at the start of a line ends the input', 'ctrl+d',                                   '\x04',               ''],
  ['Ctrl-C with nothing selected stops the program', '1 2 ctrl+c',                             '12\x03',             '12^C'],
  ['Ctrl-C with text selected copies it, Ctrl+V pastes', '4 2 select ctrl+c ctrl+v Return',    '4242\r',             '4242'],
  ['Ctrl+Shift+C copies the selected text',      '4 2 select ctrl+shift+c ctrl+v Return',      '4242\r',             '4242'],
  ['Tab is a character, as at a terminal',       '1 Tab 2 Return',                             '1\t2\r',             '12'],
  ['Esc leaves the terminal',                    '1 Escape 2 back 3 Return',                   '13\r',               '13'],
  // Shift+Tab is the browser's: it moves the focus back, out of the terminal.
  ['Shift+Tab leaves the terminal backwards',    '1 shift+Tab 2 back 3 Return',                '13\r',               '13'],
];

// The keys that zoom to 200 % (Firefox's steps set so: browser_env.mjs's
// VISITOR_SETTINGS) or just past it (MiniBrowser's 20 % steps: 207 %), and
// how long the terminal may take to refit after them.
const ZOOM_KEYS = { firefox: 'ctrl+plus', webkit: 'ctrl+plus ctrl+plus ctrl+plus ctrl+plus' };
const ZOOM_MS = 30_000;
// What an engine's driver cannot type, or its driven window cannot take,
// and why.
const DRIVER_CANNOT = {
  webkit: {
    'Ctrl-W: the page asks before it is left': "WebKit's WebDriver answers the page's question itself: "
      + 'pressed at a MiniBrowser without a driver below',
    'Shift+Tab leaves the terminal backwards': "the driven MiniBrowser's window has no bar of its own to take the "
      + "focus, which goes round to the page's last control, the terminal (the browser suite's row has a button before it)",
  },
};

describe(engine, () => {
  let server;
  let stopWindowManager;
  before(async () => {
    stopWindowManager = await display.startWindowManager(process.env);
    server = await serve([{ prefix: '/', folder: args.bundle }]);
  }, { timeout: CASE_MS });
  after(async () => {
    server?.close();
    await stopWindowManager?.();
  });

  describe('in a window, as a driver opens it', () => {
    const context = {};
    before(async () => {
      context.browser = await launchBrowser(args['node-modules'], engine, facts, { windowed: true });
      context.first = (await context.browser.pages?.())?.[0] ?? await (await context.browser.createBrowserContext()).newPage();
    }, { timeout: CASE_MS });
    after(async () => {
      await context.browser?.close();
    });

    // A page of the row's own, in a tab of its own beside the first, which
    // stays, so that a row that closes its tab leaves the browser open;
    // with the browser's questions, to be answered as a person answers
    // them. WebKit's driver gives the rows its one window, in turn.
    async function openPage() {
      const page = engine === 'webkit' ? context.first : await context.browser.newPage();
      const questions = [];
      page.on?.('dialog', (dialog) => questions.push(dialog));
      return { page, questions, close: () => (page === context.first ? undefined : page.close().catch(() => {})) };
    }

    for (const [name, keys, bytes, line] of ROWS) {
      test(`${name} (${keys})`, { skip: DRIVER_CANNOT[engine]?.[name] ?? false }, async () => {
        const { page, questions, close } = await openPage();
        try {
          await page.goto(`${server.url}/`);
          await promptShown(page, prompt);
          await display.clickPage(page, onTerminalScreen);
          await display.type(keys, {
            select: () => display.clickPage(page, onText, '42', { count: 2 }),
            back: () => display.clickPage(page, onTerminalScreen),
            stay: async () => {
              for (const until = Date.now() + ASK_MS; questions.length === 0; await sleep(100)) {
                assert.ok(Date.now() < until, 'the browser did not ask before the page was left');
              }
              const [question] = questions;
              assert.equal(question.type(), 'beforeunload');
              await question.dismiss();
            },
          });
          await runEnded(page);
          const screen = lastRunOf(await screenOf(page), prompt);
          const pty = await onTerminal(terminal, [bytes]);
          assert.deepEqual({ answer: numbersIn(screen), line: lineOf(screen, leadIn), open: await page.evaluate(() => document.URL) },
            { answer: numbersIn(pty.shown), line: bare(prompt + line), open: `${server.url}/` }, `the screen:\n${screen}`);
        } finally {
          await close();
        }
      });
    }
  });

  // The browser's text-only zoom, set while the page is open: the terminal
  // refits its text and its cells (each glyph inside its cell, at least the
  // 36 px of 200 % of its 18 px), and the dialogue goes on, its answer in
  // view; loaded again at that zoom, its cells are the same.
  describe('with text-only zoom, zoomed at the prompt', { skip: cannotSet(engine, 'text-only zoom') }, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(args['node-modules'], engine, facts, { windowed: true, set: ['text-only zoom'] });
    }, { timeout: CASE_MS });
    after(async () => {
      await browser?.close();
    });
    test(`Ctrl++ (${ZOOM_KEYS[engine] ?? ""}) to 200 % or more, then -8 and Enter`, async () => {
      const page = (await browser.pages?.())?.[0] ?? await (await browser.createBrowserContext()).newPage();
      await page.goto(`${server.url}/`);
      await promptShown(page, prompt);
      await display.clickPage(page, onTerminalScreen);
      await display.type(ZOOM_KEYS[engine]);
      let cells = await cellsOf(page);
      for (const until = Date.now() + ZOOM_MS; cells.size < 36 && Date.now() < until; await sleep(100)) {
        cells = await cellsOf(page);
      }
      await display.type('minus 8 Return');
      assert.ok(await runEnded(page), 'the run did not end');
      const screen = lastRunOf(await screenOf(page), prompt);
      const pty = await onTerminal(terminal, ['-8\r']);
      cells = await cellsOf(page);
      const inView = await rowsInView(page, answer(-8, 8));
      // and loaded again at that zoom, its prompt
      await page.goto(`${server.url}/`);
      await promptShown(page, prompt);
      const reloaded = await cellsOf(page);
      assert.deepEqual({ ...cells, size: cells.size >= 36, answer: numbersIn(screen), inView, reloaded },
        { squeezed: [], taller: [], size: true, answer: numbersIn(pty.shown), inView: allInView, reloaded: cells },
        `the screen:\n${screen}`);
    });
  });

  if (engine === 'webkit') {
    test("Ctrl-W at a MiniBrowser without a driver: the page asks, and stays open", async () => {
      const home = await mkdtemp(path.join(process.env.TMPDIR || tmpdir(), 'absval-minibrowser-'));
      const browser = spawn(facts.webkit.browser, [`${server.url}/`], { env: { ...process.env, HOME: home }, stdio: 'ignore' });
      try {
        const window = await display.windowNamed('^absval');
        // The page gives the terminal the focus once it has loaded.
        await sleep(5000);
        await display.type('1 2 space 3 4 ctrl+w');
        await sleep(ASK_MS);
        assert.ok((await display.windowsNamed('^absval')).includes(window), 'the window was closed');
      } finally {
        browser.kill();
        await new Promise((resolve) => (browser.exitCode !== null || browser.signalCode !== null
          ? resolve() : browser.once('exit', resolve)));
        // Its web and network processes end a moment after it, and may
        // still write in its home until then.
        await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      }
    });
  }
});
