// SPDX-License-Identifier: MIT
//
// Korean typed at the web page as its users type it: through a Hangul input
// method (ibus with ibus-hangul, or fcitx5 with fcitx5-hangul; 2-set), by X
// key events (xdotool), so that every key goes through the input method as
// a person's does; a driver's keys never do. The input method composes a
// syllable in a preedit, and the next key commits it; the line must hold
// the committed text once, in the order typed, as a terminal's line
// discipline holds it. A node:test test a browser and an input method, run
// on a display and a session bus of its own:
//
//   xvfb-run -a -s '-screen 0 1280x900x24' dbus-run-session --
//   node input_method.mjs --browser chromium|firefox|webkit --input-method ibus|fcitx5
//        --node-modules DIR --facts FACTS.json --bundle DIR --out DIR
//        --native PROGRAM --pty-keys pty_keys.py --python PYTHON
//        --ibus-daemon PROGRAM --ibus PROGRAM --fcitx5 PROGRAM --fcitx5-remote PROGRAM
//        --openbox PROGRAM --xdotool PROGRAM --xmessage PROGRAM
//
// It starts a window manager (openbox, which gives the browser's window the
// keyboard's focus), another window to leave the browser's for (xmessage),
// and the input method with its Hangul engine, and the browser in a window
// on the display, through the input method. Each browser first proves that
// the input method composes (once it takes keys, g k s in a plain text
// input gives 한), so that nothing can pass by going around it. Then the
// rows of ROWS are typed at the terminal, each twice, in one run and in the
// run that "Run again" starts after it (Return on the button, as a person
// goes on); each run's answer must be the native program's on a real
// terminal (pty_keys.py) for the text the keys commit, and its line on the
// screen must be that text as a terminal echoes it. Some rows take the
// focus away while a syllable is composed (a click on the other window, on
// the page, Alt+Tab) and back: the syllable is committed once, as a text
// field commits it. One row replays the events WebKitGTK sends as a digit
// commits a syllable, with a task between the two ends of its composition,
// which a busy machine gives at times: the syllable once came twice then,
// and the row shows it on every run. On a touch screen the page takes the
// line in a text field: the rows that such a field edits as a terminal does
// are typed there too, in each engine whose driver makes it a touch screen.
// A syllable being composed must show on the screen, where the line is
// (ENGINE-METHOD-composing.png).

import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { after, before, beforeEach, describe } from 'node:test';
import { promisify } from 'node:util';
import { launchBrowser, leaveWhenAsked, serve } from './browser_env.mjs';
import { CASE_MS, suite, test } from './suite.mjs';
import {
  bare, lastRunOf, nativeTerminal, nextFrames, onTerminal, promptShown, runEnded, screenOf, sleep, textsOf,
} from './terminal_keys.mjs';
import { Display, lineOf } from './x_display.mjs';

const run = promisify(execFile);
const { args, facts, engine } = suite('input_method.mjs', {
  needs: ['browser', 'input-method', 'node-modules', 'facts', 'bundle', 'out', 'native', 'pty-keys', 'python',
    'ibus-daemon', 'ibus', 'fcitx5', 'fcitx5-remote', 'openbox', 'xdotool', 'xmessage'],
});
const method = args['input-method'];
const { prompt, leadIn, numbersIn } = textsOf(facts);
const terminal = nativeTerminal(args, facts);
const display = new Display({ xdotool: args.xdotool, openbox: args.openbox });

// How long the input method may take to be joined to a browser.
const READY_MS = 60_000;

// ---- The rows
// Keys by their X names (xdotool's, space-separated; the input method is
// in Hangul mode before each row and after it; "click" is a click on the
// page outside the line, "window" a click on the other window, each with
// the focus brought back where the line is typed; "replay" is WebKitGTK's
// commit of 한, replayed), the text they commit as the bytes a terminal
// sends, and the line the screen then shows after the prompt. `field`:
// whether the row is typed in a touch screen's text field too (Ctrl-U there
// is the field's, not a terminal's).
const ROWS = [
  // name                                     X keys                                   the terminal's bytes   the line shows  field
  ['a syllable, then Enter',                 'g k s Return',                             '한\r',                '한',           true],
  ['digits, then a syllable, then Enter',    '7 g k s Return',                           '7한\r',               '7한',          true],
  ['a syllable committed by a digit',        'g k s 4 2 Return',                         '한42\r',              '한42',         true],
  ['a syllable committed by a space',        '8 g k s space 2 Return',                   '8한 2\r',             '8한 2',        true],
  ['Backspace in the preedit',               'g k s BackSpace BackSpace BackSpace 5 Return', '5\r',             '5',            true],
  ['Backspace over a committed syllable',    'g k s 1 BackSpace BackSpace 9 Return',     '한1\x7f\x7f9\r',      '9',            true],
  ['syllables one after another',            'g k s r m f 3 Return',                     '한글3\r',             '한글3',        true],
  ['digits and a minus sign in Hangul mode', 'minus 1 2 r k Return',                     '-12가\r',             '-12가',        true],
  ['the Hangul key switches modes',          'Hangul 3 g Hangul g k s Return',           '3g한\r',              '3g한',         true],
  ['Ctrl-U while composing',                 '1 g k s ctrl+u 6 Return',                  '1한\x156\r',          '6',            false],
  ['a click elsewhere, then Enter',          'g k s click Return',                       '한\r',                '한',           true],
  ['a click on the page while composing',    'g k s click 5 Return',                     '한5\r',               '한5',          true],
  ['a click on another window while composing', 'g k s window 5 Return',                '한5\r',               '한5',          true],
  ['Alt+Tab and back while composing',       'g k s alt+Tab alt+Tab 5 Return',           '한5\r',               '한5',          true],
  ["WebKitGTK's commit, its two ends apart", 'replay 4 Return',                          '한4\r',               '한4',          false],
];

// What an engine loses with an input method in a text input of its own as
// well, which the page can do no better than: the rows skipped there, and
// why.
const CLICK_TAKES_IT = 'WebKitGTK, on a busy machine, hands the syllable that a click commits to the element '
  + 'clicked, after the focus has moved (a text input of its own loses it so too)';
const ENGINE_LOSES = {
  'webkit with ibus': {
    'a click elsewhere, then Enter': CLICK_TAKES_IT,
    'a click on the page while composing': CLICK_TAKES_IT,
  },
};
const lost = (row) => ENGINE_LOSES[`${engine} with ${method}`]?.[row] ?? false;

// The rows in which the focus leaves while a syllable is composed, which
// WebKitGTK's own text input gets wrong with some input methods and
// releases (after a click on another window it holds 한한5: with ibus on
// Debian 12 and 13, with fcitx5 on Debian 13). In WebKit such a row is
// typed first in a text input of the page's own, and skipped, saying what
// that held, where it holds other than the row's line: the page can do no
// better than the engine's own text input.
const FOCUS_LEAVES = /\b(click|window|alt\+Tab)\b/;

// ---- WebKitGTK's commit, replayed
// The events WebKitGTK's text area gets as a digit commits 한 (seen through
// ibus-hangul): the preedit deleted and the composition ended, a second
// keydown, the syllable inserted from the composition and the composition
// ended again. It sends them in one task or two; with a task between the
// insertion and the second end, as a busy machine can have it, a commit
// taken from the text area on a timer after each end took the syllable
// twice. Replayed here with that task between them (the rest of the row's
// keys are typed as usual). An input event edits the text area first, as
// the engine does: a composition's text replaces what was composed since it
// started, a text inserted from one goes at the end.
const WEBKIT_COMMIT = [
  // event               inputType, or keyCode     data   composing
  ['compositionstart',   null,                     '',    true],
  ['compositionupdate',  null,                     '한',  true],
  ['input',              'insertCompositionText',  '한',  true],
  ['keydown',            229,                      '',    true],
  ['input',              'deleteCompositionText',  '',    true],
  ['compositionend',     null,                     '',    false],
  ['keydown',            229,                      '',    false],
  ['input',              'insertFromComposition',  '한',  true],
  ['a task between'],
  ['compositionend',     null,                     '한',  false],
];

const replayWebKitCommit = (page) => page.evaluate(async (events) => {
  const textarea = document.querySelector('.xterm-helper-textarea');
  let start = textarea.value.length;  // where the composition started
  for (const [type, detail, data, composing] of events) {
    let event;
    if (type === 'a task between') {
      await new Promise((resolve) => { setTimeout(resolve, 20); });
      continue;
    } else if (type === 'keydown') {
      event = new KeyboardEvent(type, { key: 'Unidentified', isComposing: composing, bubbles: true, cancelable: true });
      Object.defineProperty(event, 'keyCode', { value: detail });
    } else if (type === 'input') {
      textarea.value = detail === 'insertFromComposition' ? textarea.value + data : textarea.value.slice(0, start) + data;
      event = new InputEvent(type, { inputType: detail, data, isComposing: composing, bubbles: true });
    } else {
      start = type === 'compositionstart' ? textarea.value.length : start;
      event = new CompositionEvent(type, { data, bubbles: true });
    }
    textarea.dispatchEvent(event);
  }
}, WEBKIT_COMMIT);

// ---- The keys

// Types `keys` (X names, space-separated) at whatever has the display's
// focus, as a person types them; with the actions of ROWS, at `page`,
// where its line is typed at the element `where`.
const typeX = (keys, page, where) => display.type(keys, {
  replay: () => replayWebKitCommit(page),
  click: async () => {
    await clickAway(page);
    await page.focus(where);
  },
  window: async () => {
    const browser = await display.activeWindow();
    const [width, height] = (await display.xdotool('getdisplaygeometry')).stdout.trim().split(' ').map(Number);
    await display.click(width - 5, height - 5, { window: 'root' });  // the other window's corner
    await clickAway(page, browser);
    await page.focus(where);
  },
});

// Lays an element of `tag` with the id `id` over the whole page.
const overPage = (page, tag, id) => page.evaluate((tagName, name) => {
  const element = document.createElement(tagName);
  element.id = name;
  element.style.cssText = 'position: fixed; inset: 0; width: 100%; height: 100%';
  document.body.append(element);
}, tag, id);

// A click of the display's mouse in the browser's window (`window`, the
// active one unless given), below its toolbars, where even a phone's page
// lies.
const clickWindow = (window) => display.click(150, 300, { window });

// A click on the page that lands on no element of its own: the focus
// leaves where it was for the page itself.
async function clickAway(page, window) {
  await overPage(page, 'div', 'away');
  await clickWindow(window);
  await page.$eval('#away', (away) => away.remove());
}

// What a text input of the page's own holds after `keys`, typed there as
// at the line (the focus brought back to it); the focus then goes back to
// `where`.
async function heldByTextInput(page, keys, where) {
  await overPage(page, 'input', 'plain');
  await clickWindow();
  await typeX(keys, page, '#plain');
  const held = await page.$eval('#plain', (input) => input.value);
  await page.$eval('#plain', (input) => input.remove());
  await page.focus(where);
  return held;
}

// ---- The input method and the other window

// Starts the input method (`method`) with its Hangul engine on the
// display, in a home of its own, and the other window (xmessage, in the
// display's bottom right corner, beside the browser's); resolves with the
// environment that puts a browser's keys through the input method, and
// stop().
async function startInputMethod() {
  const home = await mkdtemp(path.join(process.env.TMPDIR || tmpdir(), `absval-${method}-`));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') };
  const started = [spawn(args.xmessage, ['-geometry', '200x60-0-0', '-buttons', '', 'another window'], { env, stdio: 'ignore' })];
  const stop = async () => {
    for (const child of started) {
      child.kill();
    }
    await Promise.all(started.map((child) => child.exitCode ?? new Promise((resolve) => child.once('exit', resolve))));
    await rm(home, { recursive: true, force: true });
  };
  try {
    return { env: await (method === 'fcitx5' ? startFcitx5 : startIbus)(env, started), stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Waits until `ready()` resolves true, trying every 200 ms for 20 s.
async function until(ready, what) {
  for (let tries = 0; !await ready(); tries += 1) {
    if (tries === 100) {
      throw new Error(`${what} within 20 s`);
    }
    await sleep(200);
  }
}

async function startIbus(env, started) {
  started.push(spawn(args['ibus-daemon'], ['--panel=disable'], { env, stdio: 'ignore' }));
  let address = '';
  await until(async () => {
    address = (await run(args.ibus, ['address'], { env }).catch(() => ({ stdout: '' }))).stdout.trim();
    return address.startsWith('unix:');
  }, 'ibus-daemon gave no address');
  await run(args.ibus, ['engine', 'hangul'], { env });
  return { IBUS_ADDRESS: address, GTK_IM_MODULE: 'ibus', XMODIFIERS: '@im=ibus' };
}

// fcitx5 with two input methods, the keyboard's and Hangul's, which its
// trigger keys (the Hangul key among them) switch between, one state for
// all windows (as ibus has it), Hangul first; without its panel and the
// add-ons that watch the desktop (the clipboard, a tray icon).
const FCITX5_FILES = {
  profile: `[Groups/0]
Name=Default
Default Layout=us
DefaultIM=hangul

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=hangul
Layout=

[GroupOrder]
0=Default
`,
  config: `[Behavior]
ActiveByDefault=True
ShareInputState=All
`,
};

async function startFcitx5(env, started) {
  const folder = path.join(env.XDG_CONFIG_HOME, 'fcitx5');
  await mkdir(folder, { recursive: true });
  for (const [name, text] of Object.entries(FCITX5_FILES)) {
    await writeFile(path.join(folder, name), text);
  }
  started.push(spawn(args.fcitx5, ['--disable=classicui,clipboard,notificationitem'], { env, stdio: 'ignore' }));
  // fcitx5-remote prints 1 once fcitx5 is there (its input method off), 2 with it on.
  const state = async () => (await run(args['fcitx5-remote'], [], { env }).catch(() => ({ stdout: '' }))).stdout.trim();
  await until(async () => ['1', '2'].includes(await state()), 'fcitx5 did not answer');
  await run(args['fcitx5-remote'], ['-s', 'hangul'], { env });
  return { GTK_IM_MODULE: 'fcitx', XMODIFIERS: '@im=fcitx' };
}

// Waits until the input method takes the keys typed at the text input
// `selector` (it is joined to a browser as the browser starts, later on a
// busy machine), and leaves it in Hangul mode (which is the input method's,
// one for all windows): until a g, or the Hangul key and a g, gives ㅎ.
async function inputMethodTakes(page, selector) {
  const until = Date.now() + READY_MS;
  for (;;) {
    for (const keys of ['g', 'Hangul g']) {
      await page.$eval(selector, (input) => { input.value = ''; });
      await typeX(keys);
      if (await page.$eval(selector, (input) => input.value) === 'ㅎ') {
        await typeX('BackSpace');
        return;
      }
    }
    if (Date.now() > until) {
      throw new Error(`the input method took no key within ${READY_MS / 1000} s`);
    }
    await sleep(1000);
  }
}

// ---- The page

// Types a row's keys where the line is taken, and checks the run's answer
// and line against the native program's on a terminal; then starts the next
// run, with Return on "Run again" as a person does, and waits for its
// prompt and for the focus to come back to where the line is typed.
//
// Where the line is typed in the engine's own text input (the phone's
// field) and the focus leaves mid-syllable, what that input holds before
// the Return is the engine's doing: on a busy machine Firefox's has held
// 한한5 with fcitx5, and 5 with ibus, after a click on another window. Then
// the page is held to what the field held (its line, and the native
// program's answer for it), and the diagnostic `tell` says so.
async function typeRow(page, [, keys, bytes, line], where, tell = null) {
  let held = null;
  if (tell !== null && FOCUS_LEAVES.test(keys)) {
    await typeX(keys.replace(/ Return$/, ''), page, where);
    held = await page.$eval(where, (input) => input.value);
    await typeX('Return', page, where);
  } else {
    await typeX(keys, page, where);
  }
  if (held !== null && held !== line) {
    tell(`${engine}'s own text field held ${held} after these keys, not ${line}: the page is held to that`);
    [bytes, line] = [`${held}\r`, held];
  }
  const done = await runEnded(page);
  const screen = lastRunOf(await screenOf(page), prompt);
  if (!done) {
    await typeX('ctrl+c');  // the next row starts at a prompt all the same
    await runEnded(page);
  }
  await typeX('Return');
  await promptShown(page, prompt);
  await page.waitForFunction((selector) => document.activeElement?.matches(selector), { timeout: 10_000 }, where);
  const pty = await onTerminal(terminal, [bytes]);
  assert.deepEqual({ answer: numbersIn(screen), line: lineOf(screen, leadIn) },
    { answer: numbersIn(pty.shown), line: bare(prompt + line) }, `the screen:\n${screen}`);
}

describe(`${engine} with ${method}`, () => {
  let stopWindowManager;
  let inputMethod;
  let server;
  before(async () => {
    await mkdir(args.out, { recursive: true });
    stopWindowManager = await display.startWindowManager(process.env);
    inputMethod = await startInputMethod();
    server = await serve([{ prefix: '/', folder: args.bundle }]);
  }, { timeout: CASE_MS });
  after(async () => {
    server?.close();
    await inputMethod?.stop();
    await stopWindowManager?.();
  });

  // A browser's page, on a desktop or a touch screen, in a window of its
  // own, once the input method takes the keys typed in a text input of the
  // page's own (it is joined to the browser as the browser starts, later on
  // a busy machine); each case then gets the page anew, at its prompt, with
  // the focus where the page takes the line (`where`), so that any case runs
  // alone. A page left with a line typed is left without asking.
  function opened({ touch, where }) {
    const context = {};
    const atPrompt = async () => {
      await context.page.goto(`${server.url}/`);
      await promptShown(context.page, prompt);
    };
    before(async () => {
      context.browser = await launchBrowser(args['node-modules'], engine, facts,
        { windowed: true, env: inputMethod.env, coarse: touch });
      context.page = (await context.browser.pages?.())?.[0] ?? await (await context.browser.createBrowserContext()).newPage();
      leaveWhenAsked(context.page);
      if (touch && engine === 'chromium') {
        await context.page.emulate({ viewport: { width: 390, height: 780, isMobile: true, hasTouch: true },
          userAgent: await context.browser.userAgent() });
      }
      await atPrompt();
      await overPage(context.page, 'input', 'ready');
      await clickWindow();
      await inputMethodTakes(context.page, '#ready');
    }, { timeout: CASE_MS });
    beforeEach(async () => {
      await atPrompt();
      await context.page.focus(where);
    }, { timeout: CASE_MS });
    after(async () => {
      await context.browser?.close();
    });
    test('the input method composes: g k s in a text input gives 한', async () => {
      const { page } = context;
      // A text input over the whole page, which the click focuses.
      await overPage(page, 'input', 'proof');
      await clickWindow();
      await inputMethodTakes(page, '#proof');
      await page.$eval('#proof', (input) => { input.value = ''; });
      await typeX('g k s');
      const value = await page.$eval('#proof', (input) => input.value);
      // Erased, the composition ends where it began.
      await typeX('BackSpace BackSpace BackSpace');
      await page.$eval('#proof', (input) => input.remove());
      assert.equal(value, '한');
    });
    return context;
  }

  describe('on a desktop, at the terminal', () => {
    const context = opened({ touch: false, where: '.xterm-helper-textarea' });
    test(`a syllable being composed shows where the line is (${engine}-${method}-composing.png)`, async () => {
      const { page } = context;
      await page.focus('.xterm-helper-textarea');
      await typeX('1 r k');
      await nextFrames(page);
      const shown = await page.evaluate(() => document.querySelector('.xterm-rows').textContent
        + (document.querySelector('.composition-view.active')?.textContent ?? ''));
      await page.screenshot({ path: path.join(args.out, `${engine}-${method}-composing.png`) });
      await typeX('BackSpace BackSpace BackSpace');
      assert.ok(bare(shown).endsWith(bare(prompt + '1가')), `the screen shows: ${shown}`);
    });
    for (const row of ROWS) {
      test(`${row[0]} (${row[1]}), twice around "Run again"`, { skip: lost(row[0]) }, async (t) => {
        const where = '.xterm-helper-textarea';
        if (engine === 'webkit' && FOCUS_LEAVES.test(row[1])) {
          const held = await heldByTextInput(context.page, row[1].replace(/ Return$/, ''), where);
          if (held !== row[3]) {
            t.skip(`WebKitGTK's own text input holds ${held} after these keys, not ${row[3]}`);
            return;
          }
        }
        await typeRow(context.page, row, where);
        await typeRow(context.page, row, where);
      });
    }
  });

  const touchSkip = engine === 'webkit' && 'webkit: its driver makes no touch screen of WebKitGTK';
  describe('on a touch screen, in the text field', { skip: touchSkip }, () => {
    const context = opened({ touch: true, where: '#line' });
    test('the page takes the line in its text field', async () => {
      const { page } = context;
      assert.equal(await page.$eval('#line-form', (form) => form.hidden), false);
      await page.focus('#line');
    });
    for (const row of ROWS.filter(([, , , , field]) => field)) {
      test(`${row[0]} (${row[1]}), twice around "Run again"`, async (t) => {
        await typeRow(context.page, row, '#line', (note) => t.diagnostic(note));
        await typeRow(context.page, row, '#line', (note) => t.diagnostic(note));
      });
    }
  });
});
