// SPDX-License-Identifier: MIT
//
// Uses the web page in a real browser, headless, as people use it, and reads
// its screen as they do: the terminal's rows on the page, and what the
// accessibility tree gives a screen reader.
//
//   node browser.mjs --browser chromium|firefox|webkit --node-modules DIR --facts FACTS.json
//        (--bundle DIR --out DIR --native PROGRAM --pty-keys pty_keys.py
//         --python PYTHON | --zip absval-VERSION-web.zip)
//
// With --bundle, the page is served from 127.0.0.1, at a path deep below the
// server's root, and:
//   - at 1280x800: -8 and Enter; the prompt and the answer are in the
//     accessibility tree; the status tells the exit status; a screenshot
//     (OUT/BROWSER.png); Esc leaves the terminal; after "run again" the
//     terminal has the focus; a selected row is copied by Ctrl+C (which
//     then does not interrupt) and by Ctrl+Shift+C, read back from the
//     clipboard; a line of 5 000 characters reaches the screen reader as
//     its start and its length;
//   - keys pressed after the answer (a second Enter, at once or up to
//     300 ms after, Space, a number): the answer stays on the screen;
//   - a table of keys typed at the page and, the same keys, at the native
//     program on a real terminal (pty_keys.py): the numbers shown and the
//     exit status must agree, and some rows check what the screen shows
//     (pastes among them, of up to 100 000 characters);
//   - keys typed while the program is still compiling (held back 3 s) are
//     kept for it;
//   - a phone (390x844 at 3x, with touch where the browser emulates it) and
//     a 280-wide screen: nothing is wider than the screen, the terminal lies
//     within it, the dialogue is whole; with touch the line is typed in the
//     page's text field, composed as a phone's keyboard does (Chromium), and
//     the phone is turned sideways mid-line; after the answer the field's
//     Enter takes nothing away, and what it holds is the next run's line; a
//     screenshot (OUT/BROWSER-phone.png);
//   - with JavaScript off (Chromium) the page says it needs it; a font and a
//     program that do not load are told, and stay told;
//   - a link that stalls in the middle of the program block (for
//     browser_env.mjs's STALL_MS), after the scripts have run: the program
//     loads once the block is whole, and -8 and Enter are answered.
// With --zip, the zip is unpacked and its page opened from disk (file://):
// -8 and Enter.
// No page logs an error or a warning, fails a request or breaks its
// Content-Security-Policy, but the two made to fail.
// WebKit (WebKitGTK, through WebDriver: webkit.mjs) does all this but
// what WebDriver cannot: its pages' consoles are not watched, nor is the
// program held back (no script runs before the page's own), and the phone
// has no touch; a viewport narrower than its window can be is a frame.
// The texts, the browser's program, the page's font and its program block
// are the configured facts (cmake/Facts.cmake).

import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { chord, launchBrowser, serve } from './browser_env.mjs';
import {
  Backspace, bare, Clipboard, ctrl, Enter, exitStatusIn, Left, nextFrames, onTerminal, paste, promptShown,
  runEnded, screenEndsWith, screenOf, sleep, Space, statusOf, Tab, textsOf, times, typeStep, watch,
} from './terminal_keys.mjs';

const { values: args } = parseArgs({
  options: Object.fromEntries(['browser', 'node-modules', 'facts', 'bundle', 'out', 'native', 'pty-keys',
    'python', 'zip'].map((name) => [name, { type: 'string' }])),
});
const required = ['browser', 'node-modules', 'facts', ...(args.zip ? [] : ['bundle', 'out', 'native', 'pty-keys', 'python'])];
for (const name of required) {
  if (!args[name]) {
    throw new Error(`browser.mjs needs --${name}`);
  }
}
const facts = JSON.parse(readFileSync(args.facts, 'utf8'));
const chromium = args.browser === 'chromium';
// WebKit is driven through WebDriver (webkit.mjs), which runs no script
// before the page's own and does not show the page's console.
const webkit = args.browser === 'webkit';

const { prompt, leadIn, answer, numbersIn } = textsOf(facts);
const terminal = { python: args.python, ptyKeys: args['pty-keys'], native: args.native };
// The part of a screen's text from its last prompt on, wrapped or not: the
// last run's.
const promptOnScreen = new RegExp([...bare(prompt)].map((c) => c.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('\\s*'), 'g');
const lastRunOf = (screen) => screen.slice([...screen.matchAll(promptOnScreen)].at(-1)?.index ?? 0);

const failures = [];
function expectEqual(what, actual, expected) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) {
    failures.push(`${what}:\n  expected ${e}\n  actual   ${a}`);
  } else {
    console.log(`ok: ${what}`);
  }
}

// ---- Keys ----
// Keys typed at the prompt, and what the screen must then show besides.
const table = [
  // name                                         keys                                             the screen shows
  ['a number and Enter',                           ['-8', Enter]],
  ['Backspace over a wide character',              ['-1가', Backspace, Backspace, '4', Enter],       `${prompt}-4\n`],
  ['Backspace over a narrow non-ASCII character',  ['€', Backspace, '3', Enter],                     `${prompt}3\n`],
  ['Backspace back over a wrapped row',            ['x'.repeat(40), ...times(40, Backspace), '5', Enter], `${prompt}5\n${leadIn}`],
  ['Ctrl-U erases the line',                       ['12', ctrl('U'), '3', Enter],                    `${prompt}3\n`],
  ['Ctrl-W erases a word',                         ['5 12', ctrl('W'), Enter]],
  ['Ctrl-W stops at a sign',                       ['-8', ctrl('W'), '9', Enter]],
  ['Tab is a character',                           ['1', Tab, '2', Enter]],
  ['a control character is a character',           [ctrl('A'), '5', Enter],                          `${prompt}^A5\n`],
  ['an arrow key is characters',                   ['5', Left, '6', Enter]],
  ['Ctrl-D at the start ends the input',           [ctrl('D')],                                      `${prompt}${answer(0, 0)}`],
  ['Ctrl-D mid-line sends the line so far',        ['12', ctrl('D'), '3', Enter]],
  ['Ctrl-D twice ends the input mid-line',         ['-12', ctrl('D'), ctrl('D')]],
  ['Ctrl-C stops the program',                     ['12', ctrl('C')]],
  ['Ctrl+V pastes, a line end sends the line',     [paste('-3\n')]],
  ['a pasted second line stays unread',            [paste('4\n5\n')]],
  ['Ctrl+V pastes without a line end',             [paste('-6'), Enter]],
  ['Ctrl+Shift+V pastes too',                      [paste('7\n', { shift: true })]],
  ['a line keeps 4 095 bytes, echoes them all',    [paste(`${' '.repeat(4999)}7`), Enter, '5', Enter],  `7\n5\n${leadIn}`],
  ['a full line: a key first drops its last place', [paste(`${' '.repeat(4094)}2345`), Backspace, '6', Enter]],
  ['a paste of 100 000 digits is taken at once',   [paste(`${'9'.repeat(100000)}\n`)]],
  ['a paste of 1 000 lines is taken at once',      [paste('7\n'.repeat(1000))]],
];

// Selects the terminal's last row that holds `text` with a triple click, as
// a person selects a line.
async function selectRowWith(page, text) {
  const rows = await page.$$('.xterm-rows > div');
  for (const row of rows.reverse()) {
    if ((await row.evaluate((element) => element.textContent.replace(/\s/g, ''))).includes(text)) {
      const box = await row.boundingBox();
      await page.mouse.click(box.x + 5, box.y + box.height / 2, { count: 3 });
      return;
    }
  }
  throw new Error(`no row of the screen holds ${text}`);
}

// Each page's clipboard (terminal_keys.mjs), in its browser context.
const clipboards = new Map();

async function typeKeys(page, steps) {
  for (const step of steps) {
    await typeStep(page, step, clipboards.get(page));
  }
}

const exitStatusOf = async (page) => exitStatusIn(await statusOf(page));

async function runAgain(page) {
  await page.click('#again');
  await promptShown(page, prompt);
}

// What a screen reader reads of the terminal: the log it finds by its role
// and name in the browser's accessibility tree, a row each.
async function accessibleRows(page) {
  const log = await page.$('aria/터미널 화면 (Terminal screen)[role="log"]');
  return log === null ? [] : log.evaluate((element) => [...element.children].map((row) => row.textContent));
}
const accessibleText = async (page) => (await accessibleRows(page)).join('');

async function layoutOf(page) {
  return page.evaluate(() => {
    const rect = (selector) => document.querySelector(selector).getBoundingClientRect();
    const box = rect('#terminal');
    const screen = rect('.xterm-screen');
    const firstRow = rect('.xterm-rows > div');
    return {
      pageWidth: document.documentElement.scrollWidth,
      viewportWidth: window.innerWidth,
      boxInside: box.left >= 0 && box.right <= window.innerWidth,
      screenInsideBox: screen.left >= box.left && screen.right <= box.right + 0.5,
      promptInView: firstRow.top >= 0 && firstRow.bottom <= window.innerHeight,
    };
  });
}

function expectFits(what, layout) {
  expectEqual(`${what}: the page is no wider than the screen`, layout.pageWidth <= layout.viewportWidth, true);
  expectEqual(`${what}: the terminal lies within the screen`, layout.boxInside && layout.screenInsideBox, true);
  expectEqual(`${what}: the prompt's row is in view`, layout.promptInView, true);
}

// A page of its own, in a fresh context, watched unless told not to be.
async function newPage(browser, label, { viewport = { width: 1280, height: 800 }, watched = true } = {}) {
  const context = await browser.createBrowserContext();
  const clipboard = await Clipboard.open(context);
  const page = await context.newPage();  // the newest page is in front
  clipboards.set(page, clipboard);
  if (watched) {
    await watch(page, label, failures);
  }
  if (viewport.hasTouch && chromium) {
    await page.emulate({ viewport, userAgent: await browser.userAgent() });
  } else {
    await page.setViewport(viewport);
  }
  return page;
}

async function desktop(browser, url) {
  const page = await newPage(browser, 'desktop');
  await page.goto(url);
  await promptShown(page, prompt);
  expectEqual('the page has its own font for the Korean',
    await page.evaluate((family) => document.fonts.check(`18px ${family}`, '절'), facts.page.fontFamily), true);
  await typeKeys(page, ['-8', Enter]);
  await runEnded(page);
  expectEqual('-8 and Enter', bare(await screenOf(page)), bare(prompt + '-8' + answer(-8, 8)));
  expectEqual('the status tells the exit status', await exitStatusOf(page), 0);
  const heard = bare(await accessibleText(page));
  expectEqual('a screen reader is given the prompt and the answer',
    heard.includes(bare(prompt)) && heard.includes(bare(answer(-8, 8))), true);
  await page.screenshot({ path: path.join(args.out, `${args.browser}.png`),
    clip: { x: 200, y: 0, width: 880, height: 500 } });

  const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.className);
  expectEqual('after a run, the button to run again has the focus', await focused(), 'again');
  await runAgain(page);
  expectEqual('after "run again", the terminal has the focus', await focused(), 'xterm-helper-textarea');
  await page.keyboard.press('Escape');
  expectEqual('Esc leaves the terminal', await focused(), 'keys');
  await page.focus('.xterm-helper-textarea');
  await copying(page);
  await longLineHeard(page);

  for (const [name, steps, shows] of table) {
    try {
      await typeKeys(page, steps);
      await runEnded(page);
      const screen = lastRunOf(await screenOf(page));
      const pty = await onTerminal(terminal, steps);
      expectEqual(`${name}: the page answers as a terminal does`,
        { shown: numbersIn(screen), status: await exitStatusOf(page) }, { shown: numbersIn(pty.shown), status: pty.status });
      if (shows !== undefined && !screen.includes(shows)) {
        failures.push(`${name}: the screen does not show ${JSON.stringify(shows)}:\n${screen}`);
      }
      await runAgain(page);
    } catch (error) {
      failures.push(`${name}: ${error.message}\n${await screenOf(page)}`);
      await page.goto(url);
      await promptShown(page, prompt);
    }
  }
  await page.browserContext().close();
}

// Keys pressed after the answer, as a person presses them: a second Enter
// at once or soon after, Space, a number. None takes the answer off the
// screen or out of the screen reader's log, whatever they start.
const afterTheAnswer = [
  // name                                keys after "14" and Enter, each [pause in ms, key]
  ['a second Enter at once',             [[0, Enter]]],
  ['a double Enter, 50 ms apart',        [[50, Enter]]],
  ['a double Enter, 300 ms apart',       [[300, Enter]]],
  ['Space twice',                        [[100, Space], [200, Space]]],
  ['a number and Enter after the end',   [[150, '7'], [100, Enter]]],
];

async function keysAfterTheAnswer(browser, url) {
  const page = await newPage(browser, 'after the answer');
  const dialogue = bare(prompt + '14' + answer(14, 14));
  for (const [name, keys] of afterTheAnswer) {
    await page.goto(url);
    await promptShown(page, prompt);
    await typeKeys(page, ['14', Enter]);
    for (const [pause, step] of keys) {
      await sleep(pause);
      await typeKeys(page, [step]);
    }
    await sleep(500);
    await nextFrames(page);
    // "Run again" still tells the first answer, however late a screen
    // reader asks, even when the keys have started the next run.
    const described = await page.$eval('#again', (button) => button.getAttribute('aria-describedby')
      .split(' ').map((id) => document.getElementById(id).textContent).join(' '));
    expectEqual(`${name}: the answer stays on the screen, in the log and in "Run again"'s description`,
      { screen: bare(await screenOf(page)).startsWith(dialogue), log: bare(await accessibleText(page)).startsWith(dialogue),
        described: bare(described).includes(bare(answer(14, 14))) },
      { screen: true, log: true, described: true });
  }
  await page.browserContext().close();
}

// With text selected, Ctrl+C and Ctrl+Shift+C copy it, while the program
// waits (which Ctrl+C then does not stop) and after it has ended. (With
// nothing selected Ctrl+C stops it: a row of the table.)
async function copying(page) {
  const clipboard = clipboards.get(page);
  const copied = async (keys) => {
    await clipboard.copy('nothing copied yet');
    await selectRowWith(page, keys.row);
    await chord(page, 'KeyC', keys);
    return bare(await clipboard.text());
  };
  expectEqual('Ctrl+C copies the selected prompt while the program waits',
    await copied({ row: bare(prompt) }), bare(prompt));
  await page.focus('.xterm-helper-textarea');
  await typeKeys(page, ['-8', Enter]);
  await runEnded(page);
  expectEqual('Ctrl+C with a selection did not stop the program', await exitStatusOf(page), 0);
  const line = bare(answer(-8, 8));
  expectEqual('Ctrl+C copies the selected answer', await copied({ row: line }), line);
  expectEqual('Ctrl+Shift+C copies the selected answer', await copied({ row: line, shift: true }), line);
  await runAgain(page);
}

// A line far longer than a screen reader can read out is told by its start
// and its length.
async function longLineHeard(page) {
  await typeKeys(page, [paste(`${'1'.repeat(5000)}\n`)]);
  await runEnded(page);
  const rows = await accessibleRows(page);
  const heard = bare(rows.join(''));
  expectEqual('a long line is told to a screen reader by its start and its length',
    { short: Math.max(...rows.map((row) => row.length)) < 200, told: /[0-9]+morecharacters/.test(heard),
      answer: heard.includes(bare(answer(2147483647, 2147483647))) },
    { short: true, told: true, answer: true });
  await runAgain(page);
}

async function typeAhead(browser, url) {
  const page = await newPage(browser, 'type-ahead');
  // A browser that compiles only in the background, and takes 3 s to.
  await page.evaluateOnNewDocument(() => {
    const compile = WebAssembly.compile;
    WebAssembly.Module = function () {
      throw new RangeError('(the test) no compiling on the main thread');
    };
    WebAssembly.compile = (bytes) => new Promise((resolve) => setTimeout(resolve, 3000))
      .then(() => compile.call(WebAssembly, bytes));
  });
  await page.goto(url);
  await page.waitForFunction(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
  await typeKeys(page, ['-8', Enter]);
  await nextFrames(page);
  expectEqual('keys typed before the program is there are echoed', bare(await screenOf(page)), '-8');
  await runEnded(page);
  expectEqual('keys typed before the program is there are kept for it',
    bare(await screenOf(page)), bare('-8' + prompt + answer(-8, 8)));
  await page.browserContext().close();
}

// Types a line as the page offers it: in its text field where there is one
// (a touch screen), else at the terminal.
async function typeLine(page, text) {
  if (await page.$eval('#line-form', (form) => form.hidden)) {
    await typeKeys(page, [text, Enter]);
  } else {
    await page.focus('#line');
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
  }
}

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function phone(browser, url) {
  const page = await newPage(browser, 'phone', { viewport: PHONE });
  await page.goto(url);
  await promptShown(page, prompt);
  expectFits('a phone', await layoutOf(page));
  const touch = !(await page.$eval('#line-form', (form) => form.hidden));
  if (chromium) {
    expectEqual('a touch screen takes the line in a text field', touch, true);
  }
  if (touch) {
    await page.tap('#terminal');
    expectEqual('a tap on the terminal brings up the keyboard',
      await page.evaluate(() => [document.activeElement.id, document.activeElement.inputMode,
        document.activeElement.enterKeyHint]), ['line', 'text', 'send']);
  }
  await typeLine(page, '-8');
  await runEnded(page);
  expectEqual('a phone: -8 and Enter', bare(await screenOf(page)), bare(prompt + '-8' + answer(-8, 8)));
  await page.screenshot({ path: path.join(args.out, `${args.browser}-phone.png`),
    clip: { x: 0, y: 0, width: PHONE.width, height: 560 } });
  if (chromium) {
    await phoneFieldAfterTheAnswer(page);
    await phoneKeyboard(page);
    await phoneTurned(browser, page);
  }
  await page.browserContext().close();
  await narrowScreen(browser, url);
}

// The field after the answer: its Enter sends nothing, the answer stays,
// and what the field holds is the line of the next run.
async function phoneFieldAfterTheAnswer(page) {
  await page.focus('#line');
  await page.keyboard.type('5');
  await page.keyboard.press('Enter');
  await nextFrames(page);
  expectEqual('a phone: Enter in the field after the end leaves the answer and the field as they were',
    { screen: bare(await screenOf(page)), field: await page.$eval('#line', (field) => field.value) },
    { screen: bare(prompt + '-8' + answer(-8, 8)), field: '5' });
  await page.click('#again');
  await screenEndsWith(page, prompt + '5', 10_000);
  await page.focus('#line');
  await page.keyboard.press('Enter');
  await runEnded(page);
  expectEqual("a phone: the field's line after the end is the next run's", bare(lastRunOf(await screenOf(page))),
    bare(prompt + '5' + answer(5, 5)));
}

// As a phone's keyboard types (Chromium, over CDP): it composes a word, may
// change it, and commits it; the program must read exactly what was
// composed, once.
async function phoneKeyboard(page) {
  const session = await page.createCDPSession();
  const compose = (text) => session.send('Input.imeSetComposition',
    { text, selectionStart: text.length, selectionEnd: text.length });
  const commit = (text) => session.send('Input.insertText', { text });
  const compositions = [
    ['composed and committed, then Enter', async () => {
      await compose('-');
      await compose('-8');
      await commit('-8');
      await page.keyboard.press('Enter');
    }, -8],
    ['a composition ended by Enter', async () => {
      await compose('-7');
      await page.keyboard.press('Enter');
      await commit('-7');
    }, -7],
    ['Backspace inside a composition', async () => {
      await compose('-59');
      await page.keyboard.press('Backspace');
      await compose('-5');
      await commit('-5');
      await page.keyboard.press('Enter');
    }, -5],
    ['composed in two words', async () => {
      await compose('1');
      await commit('1');
      await compose('2');
      await commit('2');
      await page.keyboard.press('Enter');
    }, 12],
  ];
  for (const [name, type, number] of compositions) {
    await runAgain(page);
    await page.tap('#terminal');
    await type();
    await runEnded(page);
    expectEqual(`a phone's keyboard: ${name}`, bare(lastRunOf(await screenOf(page))),
      bare(prompt + number + answer(number, Math.abs(number))));
    expectEqual(`a phone's keyboard: ${name}: the field is empty after`, await page.$eval('#line', (field) => field.value), '');
  }
}

// The phone turned sideways with a line half typed.
async function phoneTurned(browser, page) {
  await runAgain(page);
  await page.tap('#terminal');
  await page.keyboard.type('-4');
  await page.emulate({ viewport: { ...PHONE, width: 844, height: 390, isLandscape: true }, userAgent: await browser.userAgent() });
  await screenEndsWith(page, prompt + '-4', 10_000);
  await page.focus('#line');
  await page.keyboard.type('2');
  await page.keyboard.press('Enter');
  await runEnded(page);
  expectEqual('a phone turned sideways mid-line', bare(lastRunOf(await screenOf(page))),
    bare(prompt + '-42' + answer(-42, 42)));
}

async function narrowScreen(browser, url) {
  const page = await newPage(browser, 'narrow', { viewport: { width: 280, height: 600 } });
  await page.goto(url);
  await promptShown(page, prompt);
  expectFits('a 280-wide screen', await layoutOf(page));
  await typeLine(page, '-8');
  await runEnded(page);
  expectEqual('a 280-wide screen: -8 and Enter', bare(await screenOf(page)), bare(prompt + '-8' + answer(-8, 8)));
  await page.browserContext().close();
}

// (Firefox's WebDriver BiDi cannot turn JavaScript off.)
async function withoutJavaScript(browser, url) {
  const page = await newPage(browser, 'no JavaScript');
  await page.setJavaScriptEnabled(false);
  await page.goto(url);
  const text = await page.$eval('body', (body) => body.innerText);
  expectEqual('without JavaScript the page says it needs it', text.includes('JavaScript'), true);
  expectEqual('without JavaScript nothing claims to load', await statusOf(page), '');
  await page.browserContext().close();
}

async function brokenFont(browser, url) {
  const page = await newPage(browser, 'broken font', { watched: false });
  await page.goto(url);
  await promptShown(page, prompt);
  await typeKeys(page, ['-8', Enter]);
  await runEnded(page);
  expectEqual('a font that did not load is told, and stays told',
    await page.$eval('#font-note', (note) => !note.hidden), true);
  expectEqual('without its font the page still answers', bare(await screenOf(page)), bare(prompt + '-8' + answer(-8, 8)));
  await page.browserContext().close();
}

async function brokenProgram(browser, url) {
  const page = await newPage(browser, 'broken program', { watched: false });
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status').textContent !== ''
    && !document.getElementById('status').textContent.includes('불러오는 중'), { timeout: 30_000 });
  expectEqual('a program that did not load is told', (await statusOf(page)).includes('불러오지 못했습니다'), true);
  await page.browserContext().close();
}

// A link that stalls in the middle of the program block, after the scripts
// have run: the program is read once the block is whole, not as far as it
// has come.
async function stalledLink(browser, url) {
  const page = await newPage(browser, 'stalled link');
  await page.goto(url);
  await promptShown(page, prompt).catch(async (error) => {
    throw new Error(`a link that stalls in the program block: no prompt, and the status says: ${await statusOf(page)}`,
      { cause: error });
  });
  await typeKeys(page, ['-8', Enter]);
  await runEnded(page);
  expectEqual('a link that stalls in the program block: -8 and Enter', bare(await screenOf(page)),
    bare(prompt + '-8' + answer(-8, 8)));
  await page.browserContext().close();
}

async function fromDisk(browser, zip) {
  const folder = await mkdtemp(path.join(process.env.TMPDIR || tmpdir(), 'absval-web-zip-'));
  try {
    const unpacked = spawnSync('cmake', ['-E', 'tar', 'xf', path.resolve(zip)], { cwd: folder });
    if (unpacked.status !== 0) {
      throw new Error(`cannot unpack ${zip}: ${unpacked.stderr}`);
    }
    const top = path.basename(zip).replace(/\.zip$/, '');
    const page = await newPage(browser, 'from disk');
    await page.goto(pathToFileURL(path.join(folder, top, 'index.html')).href);
    await promptShown(page, prompt);
    await typeKeys(page, ['-8', Enter]);
    await runEnded(page);
    expectEqual('opened from disk: -8 and Enter', bare(await screenOf(page)), bare(prompt + '-8' + answer(-8, 8)));
    expectEqual('opened from disk: the exit status', await exitStatusOf(page), 0);
    await page.browserContext().close();
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

const browser = await launchBrowser(args['node-modules'], args.browser, facts);
let server = null;
try {
  if (args.zip) {
    await fromDisk(browser, args.zip);
  } else {
    await mkdir(args.out, { recursive: true });
    const bundle = args.bundle;
    const program = new RegExp(`(<script type="application/wasm" id="${facts.page.programBlock}">)[^<]*`);
    server = await serve([
      { prefix: '/broken-font/', folder: bundle,
        edit: (html) => html.replace(/data:font\/woff2;base64,[^"]*/, 'data:font/woff2;base64,AAAA') },
      { prefix: '/broken-program/', folder: bundle, edit: (html) => html.replace(program, '$1AAAA') },
      { prefix: '/stalled/', folder: bundle, stall: (html) => html.search(program) + 1000 },
      { prefix: '/a/path/deep/below/the/root/', folder: bundle },
    ]);
    const url = `${server.url}/a/path/deep/below/the/root/`;
    const parts = [
      () => desktop(browser, url),
      () => keysAfterTheAnswer(browser, url),
      async () => !webkit && typeAhead(browser, url),
      () => phone(browser, url),
      async () => chromium && withoutJavaScript(browser, url),
      () => brokenFont(browser, `${server.url}/broken-font/`),
      () => brokenProgram(browser, `${server.url}/broken-program/`),
      () => stalledLink(browser, `${server.url}/stalled/`),
    ];
    // A part that cannot go on is a failure; the next part still runs.
    for (const part of parts) {
      try {
        await part();
      } catch (error) {
        failures.push(error.stack);
      }
    }
  }
} finally {
  await browser.close();
  server?.close();
}

if (failures.length > 0) {
  console.error(`${args.browser}:\n${failures.join('\n')}`);
  process.exit(1);
}
console.log(`${args.browser}: the page works as a terminal`);
