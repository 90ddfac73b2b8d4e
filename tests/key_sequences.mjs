// SPDX-License-Identifier: MIT
//
// Key sequences as people press them, generated from a fixed seed, typed at
// the web page and at the native program on a real terminal: the page must
// show the same answer (both numbers) and tell the same exit status.
//
//   node key_sequences.mjs --browser chromium|firefox|webkit --node-modules DIR
//        --facts FACTS.json --bundle DIR --native PROGRAM
//        --pty-keys pty_keys.py --python PYTHON [--seed N --path P]
//
// A sequence is some keys, then keys that end the program whatever came
// before (a number and Enter, Ctrl-D twice, Ctrl-C or Ctrl-\), then more
// keys, as a person's go on after the answer. Each key comes after a pause
// of 0 to 300 ms. The keys are this test's own table (KEYS), not the page's,
// so that a key the page forgets shows as a difference: every key a
// terminal gives a meaning to in canonical mode, printable characters
// narrow and wide, numbers, pastes with line ends and double Enters. Left
// out, because the page means them to differ: Ctrl-S, Ctrl-Q and Ctrl-Z
// (a page neither stops its output nor suspends a program), and Esc (it
// leaves the terminal).
//
// At the page, opened afresh for each sequence, the keys go as a keyboard
// sends them, to whatever has the focus (the terminal, or "Run again" once
// the program has ended), and pastes through the clipboard. At the terminal
// the same keys go after the same pauses (pty_keys.py --timed), each once
// the program has done what the key before made it do: on the page the
// program reads a line before the next key arrives, while on a terminal a
// Ctrl-C typed the same instant as the Enter before it would interrupt the
// program before it had read the line, a race of two processes rather than
// a difference of the page.
// After the keys, all the terminal holds is copied as a person copies it,
// from its end up to the top of its scrollback (scrolled with the mouse
// wheel); the answer is the one before the second prompt, if there is one, and
// the exit status is the first one the status line told.
//
// On a difference it prints the seed, fast-check's path, and the shortest
// failing sequence found, with what each side showed; --seed and --path
// replay it.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import process from 'node:process';
import { parseArgs } from 'node:util';
import { chord, ENGINES, launchBrowser, serve } from './browser_env.mjs';
import {
  Backspace, bare, Clipboard, ctrl, Enter, exitStatusIn, Left, nextFrames, onTerminal, paste, promptShown, Right,
  screenOf, sleep, Tab, textsOf, typeStep, watch,
} from './terminal_keys.mjs';

const SEED = 29;
const SEQUENCES = 100;          // per browser
const PAUSE_MS = 300;           // the longest pause before a key
const END_WAIT_MS = 5000;       // how long the page may take to end the program
const TIME_LIMIT_MS = 1_200_000;  // sequences and shrinking, in all

const { values: args } = parseArgs({
  options: Object.fromEntries(['browser', 'node-modules', 'facts', 'bundle', 'native', 'pty-keys', 'python',
    'seed', 'path'].map((name) => [name, { type: 'string' }])),
});
for (const name of ['browser', 'node-modules', 'facts', 'bundle', 'native', 'pty-keys', 'python']) {
  if (!args[name]) {
    throw new Error(`key_sequences.mjs needs --${name}`);
  }
}
const facts = JSON.parse(readFileSync(args.facts, 'utf8'));
const fc = createRequire(path.join(path.resolve(args['node-modules']), 'noop.js'))('fast-check');
const { prompt, numbersIn } = textsOf(facts);
const terminal = { python: args.python, ptyKeys: args['pty-keys'], native: args.native };

// ---- The keys

// A key: text typed as it stands, a key by its name, or Ctrl with a key.
const KEYS = [
  ...'0123456789', '-', '+', ' ', 'a', 'Z', '가', '€', 'é',
  Enter, Tab, Backspace, Left, Right,
  ctrl('U'), ctrl('W'), ctrl('D'), ctrl('A'), ctrl('C'), ctrl('\\'), ctrl('R'),
];
// What a paste holds: characters of the kinds above, and line ends.
const PASTED = [...'0123456789', '-', ' ', 'a', '가', '€', '\n'];

const pause = (min = 0) => fc.integer({ min, max: PAUSE_MS });
const timed = (steps, pauses) => steps.map((step, index) => ({ step, pause: pauses[index] }));
const anyKey = fc.tuple(fc.constantFrom(...KEYS), pause()).map(([step, ms]) => timed([step], [ms]));
const number = fc.tuple(fc.oneof(fc.integer(), fc.constantFrom(2147483647, -2147483648, 2147483648)),
  pause()).map(([value, ms]) => timed([String(value)], [ms]));
const pasted = fc.tuple(fc.array(fc.constantFrom(...PASTED), { minLength: 1, maxLength: 12 }), fc.boolean(), pause())
  .map(([characters, shift, ms]) => timed([paste(characters.join(''), { shift })], [ms]));
const doubleEnter = fc.tuple(pause(), pause(50)).map((pauses) => timed([Enter, Enter], pauses));
const step = fc.oneof(
  { weight: 8, arbitrary: anyKey },
  { weight: 2, arbitrary: number },
  { weight: 2, arbitrary: pasted },
  { weight: 1, arbitrary: doubleEnter });
// Keys after which the program has ended, whatever came before.
const ending = fc.tuple(fc.constantFrom(['5', Enter], [ctrl('D'), ctrl('D')], [ctrl('C')], [ctrl('\\')]), pause(), pause())
  .map(([steps, ...pauses]) => timed(steps, pauses));
const sequences = fc.tuple(fc.array(step, { maxLength: 6 }), ending, fc.array(step, { maxLength: 4 }))
  .map(([before, end, after]) => [...before.flat(), ...end, ...after.flat()]);

const described = (sequence) => sequence.map(({ step, pause: ms }) => {
  const name = typeof step === 'string' ? JSON.stringify(step)
    : step.ctrl ? `Ctrl-${step.ctrl.replace(/^Key/, '').replace('Backslash', '\\')}`
    : step.paste !== undefined ? `paste${step.shift ? ' (Ctrl+Shift+V)' : ''} ${JSON.stringify(step.paste)}`
    : step.name;
  return `  after ${String(ms).padStart(3)} ms  ${name}`;
}).join('\n');

// ---- The two sides

async function onPage(page, clipboard, url, sequence) {
  await page.goto(url);
  await promptShown(page, prompt);
  // Every text the status line tells, in order.
  await page.evaluate(() => {
    const status = document.getElementById('status');
    window.told = [];
    new MutationObserver(() => window.told.push(status.textContent))
      .observe(status, { childList: true, characterData: true, subtree: true });
  });
  for (const { step, pause: ms } of sequence) {
    await sleep(ms);
    await typeStep(page, step, clipboard);
  }
  // The first exit status told: the first run's.
  const ended = async () => (await page.evaluate(() => window.told)).map(exitStatusIn).find((status) => status !== undefined);
  const deadline = Date.now() + END_WAIT_MS;
  while ((await ended()) === undefined && Date.now() < deadline) {
    await sleep(50);
  }
  await sleep(300);
  await nextFrames(page);
  return { shown: numbersIn(firstRunOf(await wholeScreen(page, clipboard))), status: (await ended()) ?? 'no end' };
}

// All the terminal holds, its scrollback and its screen, as a person copies
// it: from the end of its last row, clicked, up to the top of the
// scrollback, Shift-clicked, and Ctrl+Shift+C; read back from the clipboard.
async function wholeScreen(page, clipboard) {
  const rows = await page.$$('.xterm-rows > div');
  const last = await rows.at(-1).boundingBox();
  await page.mouse.click(last.x + last.width * 0.9, last.y + last.height / 2);
  await page.mouse.move(last.x + last.width / 2, last.y - last.height);  // over the screen, not its scroll bar
  for (let before = null, now = await screenOf(page); now !== before; now = await screenOf(page)) {
    before = now;
    for (let turn = 0; turn < 3; turn++) {
      await page.mouse.wheel({ deltaY: -2000 });
    }
    await nextFrames(page);
  }
  const first = await rows[0].boundingBox();
  await page.keyboard.down('Shift');
  await page.mouse.click(first.x + 1, first.y + first.height / 2);
  await page.keyboard.up('Shift');
  await chord(page, 'KeyC', { shift: true });
  const text = await clipboard.text();
  if (!bare(text).startsWith(bare(prompt))) {
    throw new Error(`the copy of the terminal does not start at its first row, the prompt: ${JSON.stringify(text)}`);
  }
  return text;
}

// The first run's part of all the terminal holds: up to the second prompt.
function firstRunOf(text) {
  const all = bare(text);
  const second = all.indexOf(bare(prompt), bare(prompt).length);
  return second === -1 ? all : all.slice(0, second);
}

async function onTerminalAsync(sequence) {
  const run = await onTerminal(terminal, sequence.map(({ step }) => step), sequence.map(({ pause: ms }) => ms));
  return { shown: numbersIn(run.shown), status: run.status };
}

// ---- The run

const failures = [];
const browser = await launchBrowser(args['node-modules'], args.browser, facts);
const server = await serve([{ prefix: '/', folder: args.bundle }]);
let result;
try {
  const context = await browser.createBrowserContext();
  const clipboard = await Clipboard.open(context);
  const page = await context.newPage();  // the newest page is in front
  await page.setViewport({ width: 1280, height: 800 });
  if (ENGINES[args.browser].console) {
    await watch(page, failures);
  }
  const differences = new Map();  // what each side saw of a failing sequence
  const property = fc.asyncProperty(sequences, async (sequence) => {
    const [pageSaw, terminalSaw] = await Promise.all([
      onPage(page, clipboard, `${server.url}/`, sequence), onTerminalAsync(sequence)]);
    const same = JSON.stringify(pageSaw) === JSON.stringify(terminalSaw);
    if (!same) {
      differences.set(sequence, { page: pageSaw, terminal: terminalSaw });
    }
    return same;
  });
  const seed = args.seed === undefined ? SEED : Number(args.seed);
  result = await fc.check(property, {
    seed, path: args.path, numRuns: SEQUENCES, interruptAfterTimeLimit: TIME_LIMIT_MS, markInterruptAsFailure: true,
  });
  if (result.failed) {
    const sequence = result.counterexample?.[0];
    const report = [`${args.browser}: the page and the terminal differ (seed ${result.seed}, path ${result.counterexamplePath},`
      + ` after ${result.numRuns} sequences and ${result.numShrinks} shrinks${result.interrupted ? ', stopped by the time limit' : ''}):`];
    if (sequence) {
      report.push(described(sequence));
    }
    const sides = differences.get(sequence);
    if (sides) {
      report.push(`  the page showed     ${JSON.stringify(sides.page)}`);
      report.push(`  the terminal showed ${JSON.stringify(sides.terminal)}`);
    }
    if (result.errorInstance) {
      report.push(String(result.errorInstance.stack ?? result.errorInstance));
    }
    failures.push(report.join('\n'));
  }
} finally {
  await browser.close();
  server.close();
}

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(`${args.browser}: ${result.numRuns} key sequences (seed ${result.seed}): the page answers as the terminal does`);
