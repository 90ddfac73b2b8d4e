// SPDX-License-Identifier: MIT
//
// Uses the web page in a real browser, headless, as people use it, and reads
// its screen as they do: the terminal's rows on the page, and what the
// accessibility tree gives a screen reader. Each case is a node:test test,
// named by its engine, its page and what it checks.
//
//   node browser.mjs --browser chromium|firefox|webkit
//        --node-modules DIR --facts FACTS.json
//        (--bundle DIR --out DIR --native PROGRAM --pty-keys pty_keys.py
//         --python PYTHON | --zip absval-VERSION-web.zip)
//
// The page variants (VARIANTS) are the ways a person reaches the page and
// the screens they see it on; every one holds the same dialogue (-8 typed
// as the page offers it, and Enter: the answer, exit status 0), with the
// checks of its own at the first prompt and after the dialogue. Every case
// opens a page of its own, in a fresh browser context, and takes it to
// where it starts, so that any case runs alone (--test-name-pattern) and
// a failure fails only its case. With --bundle the page is served
// from 127.0.0.1, at a path deep below the server's root (and by routes
// that break it or slow it down); with --zip the zip is unpacked and its
// page opened from disk (file://), as a double-click opens it. Besides:
//   - on the desktop, a table of keys (KEYS) typed at the page and, the same
//     keys, at the native program on a real terminal (pty_keys.py): the
//     numbers shown and the exit status must agree, and some rows check
//     what the screen shows (pastes among them, of up to 100 000
//     characters);
//   - keys pressed after the answer (AFTER_THE_ANSWER): the answer stays on
//     the screen;
//   - keys typed while the program is still compiling (held back 3 s) are
//     kept for it; a program that does not load is told;
//   - the page as visitors set their browsers (AS_SET), each setting in a
//     browser of its own: with a larger text the terminal's is as large,
//     each glyph in its cell; in a dark scheme the page is dark; without
//     WebAssembly or JavaScript the terminal's box says why and what to do,
//     and nothing else tells of a terminal.
// On the desktop and the phone, axe-core (the web's own accessibility
// auditor) finds nothing against its rules of WCAG 2.2 A and AA and its best
// practices, on the loaded page and again after a dialogue and "Run again";
// in forced colours (a high-contrast theme) the terminal's box is framed.
// No watched page logs an error or a warning, fails a request or breaks
// its Content-Security-Policy. What each engine's driver cannot do
// (browser_env.mjs's ENGINES) is skipped, and the skip says why; in WebKit
// a viewport narrower than its window can be is a frame (webkit.mjs).
// The texts, the browser's program, the page's font and its program block
// are the configured facts (cmake/Facts.cmake).

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { after, describe } from 'node:test';
import { pathToFileURL } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { cannotSet, chord, ENGINES, launchBrowser, leaveWhenAsked, serve, unless } from './browser_env.mjs';
import { keyRows } from './key_table.mjs';
import { opening, suite, test } from './suite.mjs';
import {
  allInView, bare, cellsOf, Clipboard, Enter, exitStatusIn, lastRunOf, mustEnd, nativeTerminal, nextFrames, onTerminal,
  paste, promptShown, rowsInView, screenEndsWith, screenOf, sleep, Space, statusOf, textsOf, typeStep, watch,
} from './terminal_keys.mjs';

const served = ['bundle', 'out', 'native', 'pty-keys', 'python'];
const { args, facts, engine } = suite('browser.mjs', {
  needs: (given) => ['browser', 'node-modules', 'facts', ...(given.zip ? [] : served)],
  takes: ['browser', 'node-modules', 'facts', ...served, 'zip'],
});
const can = ENGINES[engine];
const skipUnless = (what) => ({ skip: unless(engine, what) });

const { prompt, leadIn, answer, numbersIn } = textsOf(facts);
const terminal = nativeTerminal(args, facts);
const dialogueShown = bare(prompt + '-8' + answer(-8, 8));

// ---- Keys
// Keys typed at the prompt, and what the screen must then show besides
// (key_table.mjs).
const KEYS = keyRows(textsOf(facts));

// "Run again" starts the next run below what the runs before it showed,
// after a blank row, as a terminal's next command starts after the last
// one's output: the rows of the screen and of the screen reader's log from
// the first run's answer on.
const BETWEEN_RUNS = [
  // name                                    keys of the first run   the rows from the answer on, the next prompt last
  ['after the answer',                       ['-8', Enter],           [answer(-8, 8), '', prompt]],
  ['after a line typed and not sent',        [paste('-8\n77')],       [answer(-8, 8), '77', '', prompt]],
];

// Keys pressed after the answer, as a person presses them: a second Enter
// at once or soon after, Space, a number. None takes the answer off the
// screen or out of the screen reader's log, whatever they start.
const AFTER_THE_ANSWER = [
  // name                                keys after "14" and Enter, each [pause in ms, key]
  ['a second Enter at once',             [[0, Enter]]],
  ['a double Enter, 50 ms apart',        [[50, Enter]]],
  ['a double Enter, 300 ms apart',       [[300, Enter]]],
  ['Space twice',                        [[100, Space], [200, Space]]],
  ['a number and Enter after the end',   [[150, '7'], [100, Enter]]],
];

// ---- Reading and typing, as a person does

// Each page's clipboard (terminal_keys.mjs), in its browser context.
const clipboards = new Map();

async function typeKeys(page, steps) {
  for (const step of steps) {
    await typeStep(page, step, clipboards.get(page));
  }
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

const exitStatusOf = async (page) => exitStatusIn(await statusOf(page));

async function runAgain(page) {
  await page.click('#again');
  await promptShown(page, prompt);
}

// Selects the terminal's last row that holds `text` by dragging the mouse
// across it, as a person selects a line. (Not by a triple click: WebKit
// counts a press into a triple click only within the desktop's double-click
// time, which its WebDriver can overrun on a busy machine.)
async function selectRowWith(page, text) {
  const rows = await page.$$('.xterm-rows > div');
  for (const row of rows.reverse()) {
    if ((await row.evaluate((element) => element.textContent.replace(/\s/g, ''))).includes(text)) {
      const box = await row.boundingBox();
      const y = box.y + box.height / 2;
      await page.mouse.move(box.x + 1, y);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width - 1, y, { steps: 4 });
      await page.mouse.up();
      return;
    }
  }
  throw new Error(`no row of the screen holds ${text}`);
}

// What a screen reader reads of the terminal: the log it finds by its role
// and name in the browser's accessibility tree, a row each, once the page
// has given it the rows (a moment after the load).
async function accessibleRows(page) {
  await page.waitForFunction(() => document.getElementById('transcript').childElementCount > 0, { timeout: 10_000 });
  const log = await page.$('aria/터미널 화면 (Terminal screen)[role="log"]');
  return log === null ? [] : log.evaluate((element) => [...element.children].map((row) => row.textContent));
}
const accessibleText = async (page) => (await accessibleRows(page)).join('');

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.className);

// Whether the page fits its screen: nothing wider than it, the terminal
// within it, the prompt's row in view.
async function fits(page) {
  const layout = await page.evaluate(() => {
    const rect = (selector) => document.querySelector(selector).getBoundingClientRect();
    const box = rect('#terminal');
    const screen = rect('.xterm-screen');
    const firstRow = rect('.xterm-rows > div');
    return {
      'no wider than the screen': document.documentElement.scrollWidth <= window.innerWidth,
      'the terminal within the screen': box.left >= 0 && box.right <= window.innerWidth
        && screen.left >= box.left && screen.right <= box.right + 0.5,
      "the prompt's row in view": firstRow.top >= 0 && firstRow.bottom <= window.innerHeight,
    };
  });
  assert.deepEqual(layout, Object.fromEntries(Object.keys(layout).map((what) => [what, true])));
}

// ---- What the web's auditors find

// axe-core's rules of WCAG 2.0, 2.1 and 2.2, levels A and AA (2.2 adds none
// of level A), and its best practices.
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];
const axeSource = readFileSync(path.join(args['node-modules'], 'axe-core', 'axe.min.js'), 'utf8');

// What axe-core finds against AXE_TAGS on the page as it is now: a line for
// each rule broken, with the elements that break it. It is run by the
// driver, which the page's Content-Security-Policy does not hold back.
async function axeFinds(page) {
  if (!await page.evaluate(() => typeof axe === 'object')) {
    await page.evaluate(axeSource);
  }
  return page.evaluate((tags) => axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] })
    .then(({ violations }) => violations.map(({ id, help, nodes }) => `${id} (${help}): ${nodes.map((node) => node.target.join(' ')).join(', ')}`)),
  AXE_TAGS);
}

const axeFindsNothing = async ({ page }) => assert.deepEqual(await axeFinds(page), []);
const axeAfterRunAgain = async (context) => {
  await runAgain(context.page);
  await axeFindsNothing(context);
};

// The contrast of two colours ([r, g, b], 0-255), as WCAG measures it.
function contrast(one, other) {
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((value) => {
      const c = value / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(one), luminance(other)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

// Reads the screenshot (PNG) `png` in the clipboard's page, which is not
// the one under test: its size, the colours of the pixels at `points`
// (named lists of [x, y]), and how many colours the rectangle `area` has
// (up to 2).
async function readPng(page, png, { points = {}, area }) {
  return clipboards.get(page).page.evaluate(async (base64, points, area) => {
    const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const drawing = canvas.getContext('2d');
    drawing.drawImage(bitmap, 0, 0);
    const pixel = (x, y) => [...drawing.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)];
    const colours = new Set();
    if (area) {  // (WebKit's WebDriver hands a missing argument on as null)
      const { data } = drawing.getImageData(Math.round(area.x), Math.round(area.y), Math.round(area.width), Math.round(area.height));
      for (let i = 0; i < data.length && colours.size < 2; i += 4) {
        colours.add(data.slice(i, i + 3).join());
      }
    }
    return { width: bitmap.width, height: bitmap.height, colours: colours.size,
      pixels: Object.fromEntries(Object.entries(points).map(([name, list]) => [name, list.map(([x, y]) => pixel(x, y))])) };
  }, png.toString('base64'), points, area);
}

// Where the element `selector` (the terminal's box by default) is in a
// screenshot of the clip `clip`.
async function placeIn(page, clip, selector = '#terminal') {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x - clip.x, y: box.y - clip.y, width: box.width, height: box.height };
}

// Takes a screenshot of the clip `clip` into the file `name` of the
// output folder, and resolves with it (PNG). It must be the clip's size in
// the page's device pixels, and the terminal's screen in it not blank: it
// shows text, so it has more than one colour.
async function screenshot(page, name, clip) {
  const png = await page.screenshot({ path: path.join(args.out, name), clip });
  const scale = await page.evaluate(() => window.devicePixelRatio);
  const box = await placeIn(page, clip, '#terminal .xterm-screen');
  const read = await readPng(page, png, { area: Object.fromEntries(Object.entries(box).map(([key, value]) => [key, value * scale])) });
  assert.deepEqual({ width: read.width, height: read.height, blank: read.colours < 2 },
    { width: clip.width * scale, height: clip.height * scale, blank: false }, `the screenshot ${name}`);
  return png;
}

// How much the terminal's box stands out from the page, on each side, in a
// screenshot (PNG) of the clip `clip`: the most that a pixel across the
// middle of that side, within 4 pixels of its edge, differs from the page
// 8 pixels outside it.
async function edgeContrasts(page, png, clip) {
  const { x: left, y: top, width, height } = await placeIn(page, clip);
  const [middleX, middleY] = [Math.round(left + width / 2), Math.round(top + height / 2)];
  const [right, bottom] = [left + width, top + height];
  // Each side: the pixel outside it, then those across its edge.
  const sides = {
    left: [[left - 8, middleY], ...Array.from({ length: 9 }, (_, i) => [left - 4 + i, middleY])],
    right: [[right + 7, middleY], ...Array.from({ length: 9 }, (_, i) => [right - 5 + i, middleY])],
    top: [[middleX, top - 8], ...Array.from({ length: 9 }, (_, i) => [middleX, top - 4 + i])],
    bottom: [[middleX, bottom + 7], ...Array.from({ length: 9 }, (_, i) => [middleX, bottom - 5 + i])],
  };
  const { pixels } = await readPng(page, png, { points: sides });
  return Object.fromEntries(Object.entries(pixels).map(([side, [outside, ...across]]) => [side,
    Math.max(...across.map((pixel) => contrast(outside, pixel)))]));
}

// How much the outline of the focused terminal's box stands out from the
// page there with the box unfocused, on each side: the contrast of the
// same pixel, 3 pixels outside the middle of that side, in the
// screenshots (PNG) `focused` and `unfocused` of the clip `clip`.
async function outlineContrasts(page, focused, unfocused, clip) {
  const { x: left, y: top, width, height } = await placeIn(page, clip);
  const [middleX, middleY] = [Math.round(left + width / 2), Math.round(top + height / 2)];
  const points = { left: [[left - 4, middleY]], right: [[left + width + 3, middleY]],
    top: [[middleX, top - 4]], bottom: [[middleX, top + height + 3]] };
  const [one, other] = [await readPng(page, focused, { points }), await readPng(page, unfocused, { points })];
  return Object.fromEntries(Object.keys(points).map((side) => [side, contrast(one.pixels[side][0], other.pixels[side][0])]));
}

// ---- The page variants

const DESKTOP = { width: 1280, height: 800 };
// The part of the desktop's screen that its screenshots show.
const DESKTOP_SHOT = { x: 200, y: 0, width: 880, height: 500 };
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const NARROW = { width: 280, height: 600 };

// The checks of the desktop: `before` each on a page at its first prompt,
// `after` each on a page whose dialogue (-8 and Enter) is done.
const onDesktop = {
  before: [
    ['the page has its own font for the Korean', async ({ page }) => {
      assert.equal(await page.evaluate((family) => document.fonts.check(`18px ${family}`, '절'), facts.page.fontFamily), true);
    }],
    ['axe-core finds nothing on the loaded page', axeFindsNothing],
    ['Esc leaves the terminal', async ({ page }) => {
      await page.keyboard.press('Escape');
      assert.equal(await focused(page), 'keys');
    }],
    // Shift+Tab is the browser's key for moving back, not a terminal's: it
    // takes the focus to what comes before the terminal (here a button put
    // there: the page has nothing before it but the browser's own bar, which
    // a driven MiniBrowser has not), and types nothing into the line.
    ['Shift+Tab leaves the terminal backwards, and nothing of it reaches the line', async ({ page }) => {
      await page.evaluate(() => {
        const before = document.createElement('button');
        before.id = 'before';
        before.textContent = 'before';
        document.getElementById('terminal').before(before);
      });
      await page.focus('.xterm-helper-textarea');
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      const left = await focused(page);
      await page.focus('.xterm-helper-textarea');
      await answered(page);
      assert.deepEqual({ left, screen: bare(await screenOf(page)) }, { left: 'before', screen: dialogueShown });
    }],
    ['the way out is told beside the terminal and in the description of its input', async ({ page }) => {
      const told = await page.evaluate(() => {
        const hint = document.getElementById('way-out');
        const described = document.querySelector('.xterm-helper-textarea').getAttribute('aria-describedby')
          .split(' ').map((id) => document.getElementById(id).textContent).join(' ');
        const [above, box] = [hint.getBoundingClientRect(), document.getElementById('terminal').getBoundingClientRect()];
        return { described: /Esc/.test(described) && /Shift\+Tab/.test(described),
          shown: above.height > 0 && box.top - above.bottom < 24 && /Shift\+Tab/.test(hint.innerText) };
      });
      assert.deepEqual(told, { described: true, shown: true });
    }],
    // The outline of the focused box differs from the page there, unfocused,
    // by 3:1 (WCAG's focus appearance), on each side.
    [`while the terminal has the focus its box is outlined (${engine}-focused.png)`, async ({ page }) => {
      // (a page draws its focus only once its window is active: WebKit's
      // window may take a moment to be, on a busy machine)
      await page.waitForFunction(() => document.hasFocus() && document.getElementById('terminal').matches(':focus-within'),
        { timeout: 30_000 });
      await nextFrames(page);
      const focusedPng = await page.screenshot({ path: path.join(args.out, `${engine}-focused.png`), clip: DESKTOP_SHOT });
      await page.keyboard.press('Escape');
      await nextFrames(page);
      const unfocusedPng = await page.screenshot({ clip: DESKTOP_SHOT });
      const contrasts = await outlineContrasts(page, focusedPng, unfocusedPng, DESKTOP_SHOT);
      assert.deepEqual(Object.fromEntries(Object.entries(contrasts).map(([side, ratio]) => [side, ratio >= 3])),
        { left: true, right: true, top: true, bottom: true }, `the contrasts of its sides: ${JSON.stringify(contrasts)}`);
    }],
    // With text selected, Ctrl+C copies it while the program waits, which
    // it then does not stop (with nothing selected Ctrl+C stops it: a row
    // of KEYS).
    ['Ctrl+C copies the selected prompt while the program waits', async ({ page }) => {
      assert.equal(await copied(page, { row: bare(prompt) }), bare(prompt));
    }],
    ['Ctrl+C with a selection did not stop the program', async ({ page }) => {
      await copied(page, { row: bare(prompt) });
      await page.focus('.xterm-helper-textarea');
      await typeKeys(page, ['-8', Enter]);
      await mustEnd(page);
      assert.equal(await exitStatusOf(page), 0);
    }],
    // A line far longer than a screen reader can read out is told by its
    // start and its length.
    ['a long line is told to a screen reader by its start and its length', async ({ page }) => {
      await typeKeys(page, [paste(`${'1'.repeat(5000)}\n`)]);
      await mustEnd(page);
      const rows = await accessibleRows(page);
      const heard = bare(rows.join(''));
      assert.deepEqual({ short: Math.max(...rows.map((row) => row.length)) < 200, told: /[0-9]+morecharacters/.test(heard),
        answer: heard.includes(bare(answer(2147483647, 2147483647))) }, { short: true, told: true, answer: true });
    }],
    ...BETWEEN_RUNS.map(([name, steps, rows]) => [`"Run again" starts after a blank row, ${name}`, async ({ page }) => {
      await typeKeys(page, steps);
      await mustEnd(page);
      await runAgain(page);
      const screen = await lastRowsDrawn(page, rows.map((row) => row.trimEnd()));
      assert.deepEqual({ screen, log: (await accessibleRows(page)).slice(-rows.length) },
        { screen: rows.map((row) => row.trimEnd()), log: rows });
    }]),
    ...KEYS.map(([name, steps, shows, cells]) => [`${name}: the page answers as a terminal does`, async ({ page }) => {
      await typeKeys(page, steps);
      await mustEnd(page);
      const screen = lastRunOf(await screenOf(page), prompt);
      const pty = await onTerminal(terminal, steps);
      assert.deepEqual({ shown: numbersIn(screen), status: await exitStatusOf(page) },
        { shown: numbersIn(pty.shown), status: pty.status });
      if (shows !== undefined) {
        assert.ok(screen.includes(shows), `the screen does not show ${JSON.stringify(shows)}:\n${screen}`);
      }
      if (cells?.cells !== undefined) {
        assert.equal(await cellsBetween(page, cells.from, cells.to), cells.cells, `the cells from ${cells.from} to ${cells.to}`);
      }
      if (cells?.clear) {
        assert.equal(await clearBetween(page, cells.from, cells.to), true, `nothing is drawn between ${cells.from} and ${cells.to}`);
      }
      if (cells?.drawn !== undefined) {
        assert.equal(await drawn(page, cells.drawn), true, `${cells.drawn} is drawn, not blank`);
      }
    }]),
  ],
  after: [
    ['a screen reader is given the prompt and the answer', async ({ page }) => {
      const heard = bare(await accessibleText(page));
      assert.deepEqual({ prompt: heard.includes(bare(prompt)), answer: heard.includes(bare(answer(-8, 8))) },
        { prompt: true, answer: true });
    }],
    [`a screenshot (${engine}.png)`, async ({ page }) => {
      await screenshot(page, `${engine}.png`, DESKTOP_SHOT);
    }],
    // Forced colours drop the terminal's own black box: it must still be
    // seen as one, by a frame that stands out from the page as WCAG asks of
    // a control's edge (3:1), on each side.
    [`in forced colours the terminal's box is framed (${engine}-forced-colors.png)`, skipUnless('forcedColors'), async ({ page }) => {
      const session = await page.createCDPSession();
      const emulate = (value) => session.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value }] });
      await emulate('active');
      try {
        await nextFrames(page);
        const png = await screenshot(page, `${engine}-forced-colors.png`, DESKTOP_SHOT);
        const contrasts = await edgeContrasts(page, png, DESKTOP_SHOT);
        assert.deepEqual(Object.fromEntries(Object.entries(contrasts).map(([side, ratio]) => [side, ratio >= 3])),
          { left: true, right: true, top: true, bottom: true }, `the contrasts of its sides: ${JSON.stringify(contrasts)}`);
      } finally {
        await emulate('');
        await session.detach();
      }
    }],
    ["the status line's English is marked as English", async ({ page }) => {
      assert.equal(await page.$eval('#status [lang="en"]', (part) => part.textContent), '(The program ended: exit status 0)');
    }],
    // Printed with the browser's defaults, which leave backgrounds out: the
    // terminal's text is dark enough to read on the paper, and its box is
    // not dark behind it where backgrounds are printed.
    ["printed, the terminal's text is dark on white", skipUnless('media'), async ({ page }) => {
      await page.emulateMediaType('print');
      try {
        await nextFrames(page);
        // The text's colour, and the backgrounds in the box as they stand
        // on white paper, each once.
        const colours = await page.evaluate(() => {
          const rgb = (colour) => colour.match(/[0-9.]+/g).map(Number);
          const text = [...document.querySelectorAll('.xterm-rows span')].find((span) => span.textContent.trim() !== '');
          const box = document.getElementById('terminal');
          const backgrounds = [box, ...box.querySelectorAll('*')]
            .filter((element) => !element.closest('.xterm-rows') && element.getBoundingClientRect().width > 0
              && element.getBoundingClientRect().height > 0)
            .map((element) => rgb(getComputedStyle(element).backgroundColor))
            .map(([r, g, b, alpha = 1]) => [r, g, b].map((value) => Math.round(alpha * value + (1 - alpha) * 255)));
          return { text: rgb(getComputedStyle(text).color), box: [...new Set(backgrounds.map(String))] };
        });
        assert.deepEqual({ text: contrast(colours.text, [255, 255, 255]) >= 7, box: colours.box },
          { text: true, box: ['255,255,255'] }, JSON.stringify(colours));
      } finally {
        await page.emulateMediaType(null);
      }
    }],
    ['after a run, the button to run again has the focus', async ({ page }) => {
      assert.equal(await focused(page), 'again');
    }],
    ['after "run again", the terminal has the focus', async ({ page }) => {
      await runAgain(page);
      assert.equal(await focused(page), 'xterm-helper-textarea');
    }],
    ['axe-core finds nothing after a dialogue and "Run again"', axeAfterRunAgain],
    ['Ctrl+C copies the selected answer', async ({ page }) => {
      assert.equal(await copied(page, { row: bare(answer(-8, 8)) }), bare(answer(-8, 8)));
    }],
    ['Ctrl+Shift+C copies the selected answer', async ({ page }) => {
      assert.equal(await copied(page, { row: bare(answer(-8, 8)), shift: true }), bare(answer(-8, 8)));
    }],
  ],
};

// The screen's last rows, once they are `wanted` or after `timeout` ms. The
// terminal draws its last row first: the rows above it, moved up as it
// scrolled, can follow frames later (in WebKit, here, up to 100 ms).
async function lastRowsDrawn(page, wanted, timeout = 10_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const rows = (await screenOf(page)).split('\n').slice(-wanted.length);
    if (isDeepStrictEqual(rows, wanted) || Date.now() > deadline) {
      return rows;
    }
    await sleep(100);
  }
}

// Where the characters `from` to `to` stand on the screen, on its last row
// that holds them in that order: the rectangle of `from`'s first character
// to `to`'s last, and of `to` alone (with no `to`, `from` alone).
async function placeOf(page, from, to = null) {
  return page.evaluate((first, last) => {
    const rectOf = (start, end) => {
      const range = document.createRange();
      range.setStart(...start);
      range.setEnd(...end);
      const { x, y, width, height } = range.getBoundingClientRect();
      return { x, y, width, height };
    };
    for (const row of [...document.querySelectorAll('.xterm-rows > div')].reverse()) {
      // Each character of the row's text and where it is: its text node and
      // its offset there.
      const places = [];
      const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
        [...node.data].reduce((offset, character) => {
          places.push({ character, node, offset, end: offset + character.length });
          return offset + character.length;
        }, 0);
      }
      const text = places.map((place) => place.character);
      const find = (wanted, after) => {
        const characters = [...wanted];
        for (let at = after; at + characters.length <= text.length; at += 1) {
          if (characters.every((character, i) => text[at + i] === character)) {
            return [at, at + characters.length - 1];
          }
        }
        return null;
      };
      const start = find(first, 0);
      const end = start && (last === null ? start : find(last, start[1] + 1));
      if (end) {
        const [a, b] = [places[start[0]], places[end[1]]];
        const [c] = [places[end[0]]];
        return { all: rectOf([a.node, a.offset], [b.node, b.end]), last: rectOf([c.node, c.offset], [b.node, b.end]) };
      }
    }
    return null;
  }, from, to);
}

// How many cells the screen's last row that shows `from` and then `to`
// puts from the one to the other: the distance between their left edges, in
// the width of `to`, a character that takes one cell.
async function cellsBetween(page, from, to) {
  const place = await placeOf(page, from, to);
  return place && Math.round((place.last.x - place.all.x) / place.last.width);
}

// How many colours (up to 2) the rectangle `place` of the screen has.
async function coloursIn(page, place) {
  const clip = { x: Math.ceil(place.x), y: Math.ceil(place.y), width: Math.floor(place.width), height: Math.floor(place.height) };
  const png = await page.screenshot({ path: path.join(args.out, `${engine}-cells.png`), clip });
  const scale = await page.evaluate(() => window.devicePixelRatio);
  return (await readPng(page, png, { area: { x: 0, y: 0, width: clip.width * scale, height: clip.height * scale } })).colours;
}

// Whether the characters `text` are drawn on the screen: their rectangle
// has more than the background's one colour.
async function drawn(page, text) {
  return await coloursIn(page, (await placeOf(page, text)).all) > 1;
}

// Whether the cells between `from`'s first cell and `to` (on the screen's
// last row that shows them) are clear: nothing is drawn in them.
async function clearBetween(page, from, to) {
  const { all, last } = await placeOf(page, from, to);
  const start = all.x + last.width;
  return await coloursIn(page, { x: start + 1, y: all.y + 1, width: last.x - start - 2, height: all.height - 2 }) === 1;
}

// What a selected row copies, with Ctrl+C (and Shift), read back from the
// clipboard.
async function copied(page, keys) {
  const clipboard = clipboards.get(page);
  await clipboard.copy('nothing copied yet');
  await selectRowWith(page, keys.row);
  await chord(page, 'KeyC', keys);
  return bare(await clipboard.text());
}

// The checks of a phone (with touch where the engine emulates it), at its
// first prompt and after its dialogue, as the desktop's.
const onPhone = {
  before: [
    ['it fits the phone', ({ page }) => fits(page)],
    ['axe-core finds nothing on the loaded page', axeFindsNothing],
    ['a touch screen takes the line in a text field', skipUnless('touch'), async ({ page }) => {
      assert.equal(await page.$eval('#line-form', (form) => form.hidden), false);
    }],
    ['a tap on the terminal brings up the keyboard', skipUnless('touch'), async ({ page }) => {
      await page.tap('#terminal');
      assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.inputMode,
        document.activeElement.enterKeyHint]), ['line', 'text', 'send']);
    }],
  ],
  after: [
    // (as wide as the page shows, without a scroll bar)
    [`a screenshot (${engine}-phone.png)`, async ({ page }) => {
      const width = await page.evaluate(() => document.documentElement.clientWidth);
      await screenshot(page, `${engine}-phone.png`, { x: 0, y: 0, width, height: 560 });
    }],
    // The field after the answer: its Enter sends nothing, the answer
    // stays, and what the field holds is the line of the next run.
    ['Enter in the field after the end leaves the answer and the field as they were', skipUnless('touch'), async ({ page }) => {
      await enterInFieldAfterTheEnd(page, '5');
      assert.deepEqual({ screen: bare(await screenOf(page)), field: await page.$eval('#line', (field) => field.value) },
        { screen: dialogueShown, field: '5' });
    }],
    ["the field's line after the end is the next run's", skipUnless('touch'), async ({ page }) => {
      await enterInFieldAfterTheEnd(page, '5');
      await page.click('#again');
      await screenEndsWith(page, prompt + '5', 10_000);
      await page.focus('#line');
      await page.keyboard.press('Enter');
      await mustEnd(page);
      assert.equal(bare(lastRunOf(await screenOf(page), prompt)), bare(prompt + '5' + answer(5, 5)));
    }],
    // As a phone's keyboard types (over CDP): it composes a word, may
    // change it, and commits it; the program must read exactly what was
    // composed, once.
    ...[
      ['composed and committed, then Enter', async (compose, commit, keyboard) => {
        await compose('-');
        await compose('-8');
        await commit('-8');
        await keyboard.press('Enter');
      }, -8],
      ['a composition ended by Enter', async (compose, commit, keyboard) => {
        await compose('-7');
        await keyboard.press('Enter');
        await commit('-7');
      }, -7],
      ['Backspace inside a composition', async (compose, commit, keyboard) => {
        await compose('-59');
        await keyboard.press('Backspace');
        await compose('-5');
        await commit('-5');
        await keyboard.press('Enter');
      }, -5],
      ['composed in two words', async (compose, commit, keyboard) => {
        await compose('1');
        await commit('1');
        await compose('2');
        await commit('2');
        await keyboard.press('Enter');
      }, 12],
    ].map(([name, type, number]) => [`a phone's keyboard: ${name}`, skipUnless('composition'), async ({ page }) => {
      const session = await page.createCDPSession();
      const compose = (text) => session.send('Input.imeSetComposition',
        { text, selectionStart: text.length, selectionEnd: text.length });
      const commit = (text) => session.send('Input.insertText', { text });
      await runAgain(page);
      await page.tap('#terminal');
      await type(compose, commit, page.keyboard);
      await mustEnd(page);
      assert.deepEqual({ screen: bare(lastRunOf(await screenOf(page), prompt)), field: await page.$eval('#line', (field) => field.value) },
        { screen: bare(prompt + number + answer(number, Math.abs(number))), field: '' });
    }]),
    ['turned sideways mid-line', skipUnless('touch'), async ({ page, browser }) => {
      await runAgain(page);
      await page.tap('#terminal');
      await page.keyboard.type('-4');
      await page.emulate({ viewport: { ...PHONE, width: 844, height: 390, isLandscape: true }, userAgent: await browser.userAgent() });
      await screenEndsWith(page, prompt + '-4', 10_000);
      await page.focus('#line');
      await page.keyboard.type('2');
      await page.keyboard.press('Enter');
      await mustEnd(page);
      assert.equal(bare(lastRunOf(await screenOf(page), prompt)), bare(prompt + '-42' + answer(-42, 42)));
    }],
    ['axe-core finds nothing after a dialogue and "Run again"', axeAfterRunAgain],
  ],
};

// Types `text` in the phone's field after the run has ended, and Enter.
async function enterInFieldAfterTheEnd(page, text) {
  await page.focus('#line');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  await nextFrames(page);
}

// ---- In view on every screen

// The screens people have, each as the CSS viewport it leaves (a zoom
// divides the window by the zoom): on each, when the page has loaded the
// prompt's rows are in view, while -8 is typed (where the page offers it)
// the line's, and after Enter the answer's, with "Run again" focused. A phone's
// keyboard is a shorter viewport, as in a browser whose keyboard resizes the
// page. Where the engine's driver emulates no touch screen (Firefox,
// WebKit), a phone is a window of its size.
const SCREENS = [
  // name                                      viewport
  ['a desktop window',                         DESKTOP],
  ['a 1366x768 laptop at 150 %',               { width: 911, height: 450 }],
  ['a 1280x720 screen at 200 %',               { width: 640, height: 300 }],
  ['a window half a screen tall',              { width: 1280, height: 400 }],
  ['the least WCAG asks for, 320x300',         { width: 320, height: 300 }],
  ['a phone',                                  PHONE],
  ['a small phone, 320x568',                   { ...PHONE, width: 320, height: 568 }],
  ['a phone held sideways',                    { ...PHONE, width: 844, height: 390, isLandscape: true }],
  ['a phone with its keyboard up',             { ...PHONE, height: 450 }],
];


// How a variant's page is reached: a route of the test server (ROUTES) or,
// for 'zip', the zip's page unpacked and opened from disk.
const ROUTES = (bundle) => {
  const block = (type, id) => new RegExp(`(<script type="${type}" id="${id}">)[^<]*`);
  const program = block('application/wasm', facts.page.programBlock);
  return {
    deep: { prefix: '/a/path/deep/below/the/root/', folder: bundle },
    brokenFont: { prefix: '/broken-font/', folder: bundle,
      edit: (html) => html.replace(block('font/woff2', facts.page.fontBlock), '$1AAAA') },
    brokenProgram: { prefix: '/broken-program/', folder: bundle, edit: (html) => html.replace(program, '$1AAAA') },
    // A link that stalls in the middle of the program block (for
    // browser_env.mjs's STALL_MS), after the scripts have run: the program
    // is read once the block is whole, not as far as it has come.
    stalled: { prefix: '/stalled/', folder: bundle, stall: (html) => html.search(program) + 1000 },
  };
};

const VARIANTS = [
  // name                                             reached        screen    watched  checks
  ['served, on a desktop',                            'deep',        DESKTOP,  true,    onDesktop],
  ['served, on a phone',                              'deep',        PHONE,    true,    onPhone],
  ['served, on a 280-wide screen',                    'deep',        NARROW,   true,    { before: [['it fits the screen', ({ page }) => fits(page)]] }],
  ['served over a link that stalls in the program block', 'stalled', DESKTOP,  true,    {}],
  ['served with a font that does not load',           'brokenFont',  DESKTOP,  false,   { after: [
    ['the font that did not load is told, and stays told', async ({ page }) => {
      assert.equal(await page.$eval('#font-note', (note) => !note.hidden), true);
    }]] }],
  ['opened from disk, from the zip',                  'zip',         DESKTOP,  true,    {}],
];

// ---- As visitors set their browsers

// Without what runs the program (JavaScript, WebAssembly) the terminal's box
// says why, in Korean and in English, no terminal opens or has the focus,
// and nothing else on the page tells of one: neither the line to type, the
// way out, the keys, "Run again", nor a status that claims to load.
const withoutTerminal = (what) => async (page) => {
  const shown = await page.evaluate(() => ({
    box: document.getElementById('terminal').innerText,
    terminal: document.querySelector('.xterm-helper-textarea') !== null,
    focus: document.activeElement?.id || document.activeElement?.tagName,
    promising: [...document.querySelectorAll('.needs-terminal, #status')]
      .filter((element) => element.getClientRects().length > 0 && element.textContent.trim() !== '')
      .map((element) => element.id || element.textContent.trim().slice(0, 20)),
  }));
  assert.deepEqual({ ...shown, box: [`${what}를 실행하지 않아`, `runs no ${what}`].map((words) => shown.box.includes(words)) },
    { box: [true, true], terminal: false, focus: 'BODY', promising: [] }, `the box says: ${shown.box}`);
};

// In a dark colour scheme the page is dark, its texts are at least 4.5:1
// against it (WCAG's contrast for text), the terminal's box stands out from
// it by 3:1 on each side, and the dialogue goes as on a light page.
async function inDarkScheme(page) {
  await promptShown(page, prompt);
  const colours = await page.evaluate(() => {
    const rgb = (colour) => colour.match(/[\d.]+/g).slice(0, 3).map(Number);
    const texts = ['h1', 'p', '#status', 'h2', 'dt', 'dd'];
    return { page: rgb(getComputedStyle(document.body).backgroundColor),
      texts: Object.fromEntries(texts.map((selector) => [selector, rgb(getComputedStyle(document.querySelector(selector)).color)])) };
  });
  const png = await page.screenshot({ clip: DESKTOP_SHOT });
  const edges = await edgeContrasts(page, png, DESKTOP_SHOT);
  await answered(page);
  const legible = Object.entries(colours.texts).filter(([, colour]) => contrast(colour, colours.page) < 4.5).map(([selector]) => selector);
  assert.deepEqual({ dark: contrast(colours.page, [0, 0, 0]) < 2, illegible: legible,
    edges: Object.values(edges).every((ratio) => ratio >= 3), screen: bare(await screenOf(page)) },
  { dark: true, illegible: [], edges: true, screen: dialogueShown }, `the colours: ${JSON.stringify({ colours, edges })}`);
}

// With a larger text the terminal's text is drawn at `size` (as large as the
// page's text of its size, 1.125 times the default font size, or at least
// the minimum), each glyph inside its cell (cellsOf), and the dialogue goes
// as at the default size, its answer in view.
const inLargerText = (size) => async (page) => {
  await promptShown(page, prompt);
  await answered(page);
  const cells = await cellsOf(page);
  assert.deepEqual({ ...cells, screen: bare(await screenOf(page)), answer: await rowsInView(page, answer(-8, 8)) },
    { squeezed: [], taller: [], size, screen: dialogueShown, answer: allInView });
};

// The settings (VISITOR_SETTINGS), each with what the page must show.
const AS_SET = [
  // setting                        the page at its first load
  ['a default font size of 24 px',  inLargerText(27)],
  ['a default font size of 32 px',  inLargerText(36)],
  ['a minimum font size of 24 px',  inLargerText(24)],
  ['a dark colour scheme',          inDarkScheme],
  ['no WebAssembly',                withoutTerminal('WebAssembly')],
  ['no JavaScript',                 withoutTerminal('JavaScript')],
];

// ---- The run

let browser;
let server;
let unpacked;  // the folder the zip is unpacked in

// A page of its own at `viewport`, in a fresh context of the browser `on`,
// its clipboard opened first; with `seen`, what it logs amiss is kept there.
async function newPage(viewport, seen = null, on = browser) {
  const context = await on.createBrowserContext();
  const clipboard = await Clipboard.open(context);
  const page = await context.newPage();  // the newest page is in front
  leaveWhenAsked(page);
  clipboards.set(page, clipboard);
  if (seen !== null && can.console) {
    await watch(page, seen);
  }
  if (viewport.hasTouch && can.touch) {
    await page.emulate({ viewport, userAgent: await on.userAgent() });
  } else {
    await page.setViewport(viewport);
  }
  return page;
}

async function urlOf(reached) {
  if (reached !== 'zip') {
    return `${server.url}${ROUTES(args.bundle)[reached].prefix}`;
  }
  unpacked = await mkdtemp(path.join(process.env.TMPDIR || tmpdir(), 'absval-web-zip-'));
  const unzip = spawnSync('cmake', ['-E', 'tar', 'xf', path.resolve(args.zip)], { cwd: unpacked });
  if (unzip.status !== 0) {
    throw new Error(`cannot unpack ${args.zip}: ${unzip.stderr}`);
  }
  return pathToFileURL(path.join(unpacked, path.basename(args.zip).replace(/\.zip$/, ''), 'index.html')).href;
}

// Opens `url` in `page` and waits for the first prompt, with the input
// focused as the page focuses it once loaded.
async function atPrompt(page, url) {
  await page.goto(url);
  await promptShown(page, prompt).catch(async (error) => {
    throw new Error(`no prompt, and the status says: ${await statusOf(page)}`, { cause: error });
  });
  await page.waitForFunction(() => document.activeElement !== null && document.activeElement !== document.body);
}

// Takes the page at its prompt through the dialogue: -8, as the page offers
// it, and Enter, until the run has ended.
async function answered(page) {
  await typeLine(page, '-8');
  await mustEnd(page);
}

// A case on a page of its own, in a fresh context, at `viewport`: `open`
// takes the page to where the case starts and resolves with its address;
// then `fn` is given { page, url, browser } and the test's context. A
// `watched` page must log nothing amiss by the case's end; a failure tells
// the screen as it was.
function pageCase([name, options, fn], { viewport = DESKTOP, watched = true, open }) {
  const run = fn ?? options;
  test(name, fn === undefined ? {} : options, async (t) => {
    const seen = [];
    const page = await newPage(viewport, watched ? seen : null);
    try {
      const url = await open(page);
      await run({ page, url, browser }, t);
      assert.deepEqual(seen, [], 'what the page logged amiss');
    } catch (error) {
      t.diagnostic(`the screen:\n${await screenOf(page).catch(() => '')}`);
      throw error;
    } finally {
      await page.browserContext().close();
    }
  });
}

// The case of a watched page of its own: the page opened by `open` (as the
// cases beside it open theirs) logs nothing amiss.
const NOTHING_AMISS = ['logs no error or warning, fails no request, breaks no Content-Security-Policy', skipUnless('console'), () => {}];

describe(engine, () => {
  opening(async () => {
    browser = await launchBrowser(args['node-modules'], engine, facts);
    if (!args.zip) {
      await mkdir(args.out, { recursive: true });
      server = await serve(Object.values(ROUTES(args.bundle)));
    }
  });
  // The server first: a close that fails (the browser's) must not leave it
  // holding node open.
  after(async () => {
    server?.close();
    try {
      await browser?.close();
    } finally {
      if (unpacked) {
        await rm(unpacked, { recursive: true, force: true });
      }
    }
  });
  const served = () => `${server.url}${ROUTES(args.bundle).deep.prefix}`;
  // Opens the served page in `page`, at its first prompt.
  const servedAtPrompt = async (page) => {
    await page.goto(served());
    await promptShown(page, prompt);
    return served();
  };

  for (const [name, reached, viewport, watched, checks] of VARIANTS.filter(([, reached]) => (reached === 'zip') === Boolean(args.zip))) {
    describe(name, () => {
      let url;
      opening(async () => {
        url = await urlOf(reached);
      });
      const loaded = async (page) => {
        await atPrompt(page, url);
        return url;
      };
      const done = async (page) => {
        await loaded(page);
        await answered(page);
        return url;
      };
      for (const row of checks.before ?? []) {
        pageCase(row, { viewport, watched, open: loaded });
      }
      pageCase(['-8 and Enter: the answer, and exit status 0', async ({ page }) => {
        await answered(page);
        assert.deepEqual({ screen: bare(await screenOf(page)), status: await exitStatusOf(page) },
          { screen: dialogueShown, status: 0 });
      }], { viewport, watched, open: loaded });
      for (const row of checks.after ?? []) {
        pageCase(row, { viewport, watched, open: done });
      }
      if (watched) {
        pageCase(NOTHING_AMISS, { viewport, open: done });
      }
    });
  }

  if (args.zip) {
    return;
  }

  for (const [name, viewport] of SCREENS) {
    describe(`in view on ${name} (${viewport.width}x${viewport.height})`, () => {
      const loaded = servedAtPrompt;
      // -8 typed where the page offers it: in its text field on a touch
      // screen; resolves with whether it was there.
      const typed = async (page) => {
        const inField = !await page.$eval('#line-form', (form) => form.hidden);
        if (inField) {
          await page.focus('#line');
          await page.keyboard.type('-8');
        } else {
          await typeKeys(page, ['-8']);
        }
        await screenEndsWith(page, prompt + '-8', 10_000);
        return inField;
      };
      const entered = async (page) => {
        await loaded(page);
        await (await typed(page) ? page.keyboard.press('Enter') : typeKeys(page, [Enter]));
        await mustEnd(page);
        return served();
      };
      const cases = [
        ["the prompt's rows are in view", async ({ page }) => {
          assert.deepEqual(await rowsInView(page, prompt), allInView);
        }, loaded],
        ["while -8 is typed, the prompt's line is in view", async ({ page }) => {
          await typed(page);
          assert.deepEqual(await rowsInView(page, prompt + '-8'), allInView);
        }, loaded],
        ['after Enter, the answer\'s rows are in view, and "Run again" has the focus', async ({ page }) => {
          assert.deepEqual({ answer: await rowsInView(page, answer(-8, 8)), focused: await focused(page) },
            { answer: allInView, focused: 'again' });
        }, entered],
        ['a screenshot of what the window shows', async ({ page }) => {
          const slug = name.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '').toLowerCase();
          await page.screenshot({ path: path.join(args.out, `${engine}-screen-${slug}.png`) });
        }, entered],
      ];
      for (const [caseName, fn, open] of cases) {
        pageCase([caseName, fn], { viewport, open });
      }
      pageCase(NOTHING_AMISS, { viewport, open: entered });
    });
  }

  describe('keys after the answer', () => {
    const loaded = servedAtPrompt;
    const dialogue = bare(prompt + '14' + answer(14, 14));
    for (const [name, keys] of AFTER_THE_ANSWER) {
      pageCase([`${name}: the answer stays on the screen, in the log and in "Run again"'s description`, async ({ page }) => {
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
        assert.deepEqual({ screen: bare(await screenOf(page)).startsWith(dialogue),
          log: bare(await accessibleText(page)).startsWith(dialogue), described: bare(described).includes(bare(answer(14, 14))) },
        { screen: true, log: true, described: true });
      }], { open: loaded });
    }
    pageCase(NOTHING_AMISS, { open: loaded });
  });

  describe('keys typed while the program compiles', skipUnless('scriptFirst'), () => {
    // A browser that compiles only in the background, and takes 3 s to;
    // the page opened, with its terminal taking keys.
    const compiling = async (page) => {
      await page.evaluateOnNewDocument(() => {
        const compile = WebAssembly.compile;
        WebAssembly.Module = function () {
          throw new RangeError('(the test) no compiling on the main thread');
        };
        WebAssembly.compile = (bytes) => new Promise((resolve) => setTimeout(resolve, 3000))
          .then(() => compile.call(WebAssembly, bytes));
      });
      await page.goto(served());
      await page.waitForFunction(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
      return served();
    };
    pageCase(['keys typed before the program is there are echoed', async ({ page }) => {
      await typeKeys(page, ['-8', Enter]);
      await nextFrames(page);
      assert.equal(bare(await screenOf(page)), '-8');
    }], { open: compiling });
    pageCase(['keys typed before the program is there are kept for it', async ({ page }) => {
      await typeKeys(page, ['-8', Enter]);
      await mustEnd(page);
      assert.equal(bare(await screenOf(page)), bare('-8' + prompt + answer(-8, 8)));
    }], { open: compiling });
    pageCase(NOTHING_AMISS, { open: compiling });
  });

  describe('asking for less motion', skipUnless('media'), () => {
    const blinks = (page) => page.evaluate(() => document.querySelector('.xterm-cursor-blink') !== null);
    const lessMotion = async (page) => {
      await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
      await page.goto(served());
      await promptShown(page, prompt);
      return served();
    };
    pageCase(['the cursor does not blink', async ({ page }) => {
      assert.equal(await blinks(page), false);
    }], { open: lessMotion });
    pageCase(['it blinks once less motion is no longer asked for', async ({ page }) => {
      await page.emulateMediaFeatures([]);
      await nextFrames(page);
      assert.equal(await blinks(page), true);
    }], { open: lessMotion });
    pageCase(NOTHING_AMISS, { open: lessMotion });
  });

  // A browser of its own for each setting of AS_SET, as its engine takes it
  // (VISITOR_SETTINGS), and the page at its first load there, on a desktop.
  describe('as visitors set their browsers', () => {
    for (const [setting, check] of AS_SET) {
      describe(setting, { skip: cannotSet(engine, setting) }, () => {
        let setBrowser;
        opening(async () => {
          setBrowser = await launchBrowser(args['node-modules'], engine, facts, { set: [setting] });
        });
        after(async () => {
          await setBrowser?.close();
        });
        const shot = `${engine}-${setting.replace(/[^a-z0-9]+/gi, '-').toLowerCase()}.png`;
        test(`the page at its first load (${shot})`, async () => {
          const seen = [];
          const page = await newPage(DESKTOP, seen, setBrowser);
          try {
            await page.goto(served());
            await check(page);
            // (the whole window: a larger text takes more of it)
            await page.screenshot({ path: path.join(args.out, shot) });
            assert.deepEqual(seen, [], 'what the page logged amiss');
          } finally {
            await page.browserContext().close();
          }
        });
      });
    }
  });

  describe('served with a program that does not load', () => {
    pageCase(['the status tells it', async ({ page }) => {
      await page.waitForFunction(() => document.getElementById('status').textContent !== ''
        && !document.getElementById('status').textContent.includes('불러오는 중'), { timeout: 30_000 });
      assert.ok((await statusOf(page)).includes('불러오지 못했습니다'), await statusOf(page));
    }], { watched: false, open: async (page) => {
      const url = `${server.url}${ROUTES(args.bundle).brokenProgram.prefix}`;
      await page.goto(url);
      return url;
    } });
  });
});
