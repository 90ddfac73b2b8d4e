// SPDX-License-Identifier: MIT
//
// Key sequences as people press them, generated from a fixed seed, typed at
// the web page and at the native program on a real terminal: the page must
// show the same answer (both numbers) and tell the same exit status. A
// node:test test a browser.
//
//   node key_sequences.mjs --browser chromium|firefox|webkit
//        --node-modules DIR --facts FACTS.json --bundle DIR --native PROGRAM
//        --pty-keys pty_keys.py --python PYTHON [--seed N --path P]
//
// The sequences are key_arbitraries.mjs's: some keys, then keys that end
// the program whatever came before, then more keys, as a person's go on
// after the answer, each after a pause of 0 to 300 ms.
//
// The sequences run one after another on one page, as a person at the page
// goes on: each starts at the prompt of the run after the last one, which
// "Run again" starts (a run that the last sequence's keys after its end had
// started is stopped first, with Ctrl-C), so that a run that leaks into the
// next shows as a difference. The keys go as a keyboard sends them, to
// whatever has the focus (the terminal, or "Run again" once the program has
// ended), and pastes through the clipboard. At the terminal the same keys
// go after the same pauses (pty_keys.py --timed) to a new process, each once
// the program has done what the key before made it do: on the page the
// program reads a line before the next key arrives, while on a terminal a
// Ctrl-C typed the same instant as the Enter before it would interrupt the
// program before it had read the line, a race of two processes rather than
// a difference of the page.
// After the keys, the terminal's text is copied as a person copies it, from
// its end up to the sequence's prompt (paged up to with Shift+PageUp): the
// prompt before those of the runs its keys started, as many as the status
// line told. The answer is the one of the sequence's run, up to the next
// prompt; the exit status is the first one the status line told.
//
// Once a sequence differs, fast-check shrinks it, and from then on every
// sequence is typed on a fresh page, so that the report stays minimal; the
// shortest one is typed on a fresh page once more, which tells a leak from
// an earlier run from a difference of its own. A browser that leaves a
// command unanswered is asked nothing more: the sequence it stopped in is
// reported as it was, with the command. The report gives the seed,
// fast-check's path, the sequence and what each side showed; --seed and
// --path replay it.

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chord, ENGINES, launchBrowser, leaveWhenAsked, serve, unanswered } from './browser_env.mjs';
import { described, keySequences } from './key_arbitraries.mjs';
import { CASE_MS, suite } from './suite.mjs';
import {
  bare, Clipboard, exitStatusIn, mustEnd, nativeTerminal, nextFrames, onTerminal, promptShown, runStartedIn,
  screenOf, sleep, statusOf, textsOf, typeStep, watch,
} from './terminal_keys.mjs';

const SEED = 29;
const SEQUENCES = 100;          // per browser
const END_WAIT_MS = 5000;       // how long the page may take to end the program
const TIME_LIMIT_MS = 1_200_000;  // sequences and shrinking, in all

const { args, facts, engine } = suite('key_sequences.mjs', {
  needs: ['browser', 'node-modules', 'facts', 'bundle', 'native', 'pty-keys', 'python'],
  takes: ['seed', 'path'],
});
const fc = createRequire(path.join(path.resolve(args['node-modules']), 'noop.js'))('fast-check');
const { prompt, numbersIn } = textsOf(facts);
const terminal = nativeTerminal(args, facts);

const sequences = keySequences(fc);

// ---- The page

// Opens the page afresh, at its first prompt, and keeps every text its
// status line tells, in order, in window.told.
async function opened(page, url) {
  await page.goto(url);
  await promptShown(page, prompt);
  await page.evaluate(() => {
    const status = document.getElementById('status');
    window.told = [];
    new MutationObserver(() => window.told.push(status.textContent))
      .observe(status, { childList: true, characterData: true, subtree: true });
  });
}

// The prompt of the next run, as a person gets it: a click on the terminal
// ends the selection that the copy left, Ctrl-C stops a run that the last
// sequence's keys after its end had started, and "Run again" starts the
// next run; its keys go to the terminal once it has the focus.
async function nextRun(page) {
  const rows = await page.$$('.xterm-rows > div');
  const last = await rows.at(-1).boundingBox();
  await page.mouse.click(last.x + last.width / 2, last.y + last.height / 2);
  if (await page.$eval('#again', (button) => button.hidden)) {
    await chord(page, 'KeyC');
    await mustEnd(page);
  }
  await page.click('#again');
  await promptShown(page, prompt);
  await page.waitForFunction(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
}

// Types the sequence at the page, at the prompt of a run, and reads back
// that run's answer and exit status.
async function onPage(page, clipboard, sequence) {
  await page.evaluate(() => {
    window.told = [];
  });
  for (const { step, pause: ms } of sequence) {
    await sleep(ms);
    await typeStep(page, step, clipboard);
  }
  // The first exit status told: the sequence's run's.
  const told = () => page.evaluate(() => window.told);
  const ended = async () => (await told()).map(exitStatusIn).find((status) => status !== undefined);
  const deadline = Date.now() + END_WAIT_MS;
  while ((await ended()) === undefined && Date.now() < deadline) {
    await sleep(50);
  }
  await sleep(300);
  await nextFrames(page);
  const later = (await told()).filter(runStartedIn).length;
  return { shown: numbersIn(runOf(await copiedBack(page, clipboard, later), later)), status: (await ended()) ?? 'no end' };
}

// The terminal's text from the prompt of the run `later` runs before the
// last one to its end, as a person copies it: the end of the last row
// clicked, then the top row Shift-clicked and Ctrl+Shift+C, a page further
// up (Shift+PageUp) each time until the copy, read back from the
// clipboard, holds that prompt; then the terminal is paged back down.
async function copiedBack(page, clipboard, later) {
  const rows = await page.$$('.xterm-rows > div');
  const [first, last] = [await rows[0].boundingBox(), await rows.at(-1).boundingBox()];
  await page.mouse.click(last.x + last.width * 0.9, last.y + last.height / 2);
  let pages = 0;
  let text;
  for (let shown = null; ; pages += 1) {
    await page.keyboard.down('Shift');
    await page.mouse.click(first.x + 1, first.y + first.height / 2);
    await page.keyboard.up('Shift');
    await chord(page, 'KeyC', { shift: true });
    text = await clipboard.text();
    if (promptsIn(text).length > later || shown === await screenOf(page)) {
      break;
    }
    shown = await screenOf(page);
    await paged(page, 'PageUp');
  }
  for (let back = 0; back < pages; back += 1) {
    await paged(page, 'PageDown');
  }
  return text;
}

// Shift with PageUp or PageDown, which a terminal takes to scroll its screen.
async function paged(page, key) {
  await page.keyboard.down('Shift');
  await page.keyboard.press(key);
  await page.keyboard.up('Shift');
  await nextFrames(page);
}

// Where the prompts begin in a text, blanks aside.
const promptsIn = (text) => [...bare(text).matchAll(new RegExp(bare(prompt), 'g'))].map((found) => found.index);

// The run `later` runs before the last one in a text: from its prompt up to
// the next.
function runOf(text, later) {
  const all = bare(text);
  const starts = promptsIn(text);
  if (starts.length <= later) {
    throw new Error(`the terminal's text does not reach back to the sequence's prompt: ${JSON.stringify(text)}`);
  }
  const at = starts.length - 1 - later;
  return all.slice(starts[at], starts[at + 1]);
}

async function onTerminalAsync(sequence) {
  const run = await onTerminal(terminal, sequence.map(({ step }) => step), sequence.map(({ pause: ms }) => ms));
  return { shown: numbersIn(run.shown), status: run.status };
}

// ---- The run

describe(engine, () => {
  let browser;
  let server;
  let page;
  let clipboard;
  let url;
  const seen = [];
  before(async () => {
    browser = await launchBrowser(args['node-modules'], engine, facts);
    server = await serve([{ prefix: '/', folder: args.bundle }]);
    url = `${server.url}/`;
    const context = await browser.createBrowserContext();
    clipboard = await Clipboard.open(context);
    page = await context.newPage();  // the newest page is in front
    leaveWhenAsked(page);
    await page.setViewport({ width: 1280, height: 800 });
    if (ENGINES[engine].console) {
      await watch(page, seen);
    }
  }, { timeout: CASE_MS });
  // The server first: a close that fails (the browser's) must not leave it
  // holding node open.
  after(async () => {
    server?.close();
    await browser?.close();
  });

  it(`${SEQUENCES} generated key sequences, one run after another on one page, answer as the terminal does,`
    + ' and the page logs no error or warning, fails no request, breaks no Content-Security-Policy', async () => {
    let before = null;  // the sequence typed last on the one page
    let fresh = false;  // whether each sequence gets a fresh page, once one has differed
    const differences = new Map();  // what each side saw of a failing sequence, and where
    let stopped = null;  // the command that the browser left unanswered
    // What the page showed of the sequence; a step that failed on the way
    // is what it showed, with the page as it then was.
    const typed = async (sequence, onFreshPage) => {
      try {
        if (onFreshPage || before === null) {
          await opened(page, url);
        } else {
          await nextRun(page);
        }
        return await onPage(page, clipboard, sequence);
      } catch (error) {
        const failed = error.message.split('\n')[0];
        if (unanswered(error)) {
          stopped = failed;
          return { failed };
        }
        return { failed, status: await statusOf(page).catch(() => ''),
          screen: (await screenOf(page).catch(() => '')).split('\n').slice(-6) };
      }
    };
    const property = fc.asyncProperty(sequences, async (sequence) => {
      // A browser that stopped answering tells nothing more: the sequence
      // it stopped in is the one reported, shrunk no further.
      if (stopped !== null) {
        return true;
      }
      const where = fresh || before === null ? 'on a fresh page' : `on the one page, after the sequence\n${described(before)}\n `;
      const [pageSaw, terminalSaw] = await Promise.all([typed(sequence, fresh), onTerminalAsync(sequence)]);
      before = sequence;
      const same = JSON.stringify(pageSaw) === JSON.stringify(terminalSaw);
      if (!same) {
        differences.set(sequence, { page: pageSaw, terminal: terminalSaw, where });
        fresh = true;
      }
      return same;
    });
    const seed = args.seed === undefined ? SEED : Number(args.seed);
    const result = await fc.check(property, {
      seed, path: args.path, numRuns: SEQUENCES, interruptAfterTimeLimit: TIME_LIMIT_MS, markInterruptAsFailure: true,
    });
    if (!result.failed) {
      // What the page logged while it answered them (where the engine shows
      // its console).
      assert.deepEqual(seen, [], 'the page logged an error or a warning, failed a request or broke its Content-Security-Policy');
      return;
    }
    const sequence = result.counterexample?.[0];
    const report = [`the page and the terminal differ (seed ${result.seed}, path ${result.counterexamplePath},`
      + ` after ${result.numRuns} sequences and ${result.numShrinks} shrinks${result.interrupted ? ', stopped by the time limit' : ''}):`];
    if (sequence) {
      report.push(described(sequence));
    }
    const sides = differences.get(sequence);
    if (stopped !== null) {
      report.push(`  the browser stopped answering: ${stopped}`);
    }
    if (sides) {
      report.push(`  ${sides.where}, the page showed ${JSON.stringify(sides.page)}`);
      if (sides.where !== 'on a fresh page' && stopped === null) {
        report.push(`  on a fresh page, the page showed ${JSON.stringify(await typed(sequence, true))}`);
      }
      report.push(`  the terminal showed ${JSON.stringify(sides.terminal)}`);
    }
    if (result.errorInstance) {
      report.push(String(result.errorInstance.stack ?? result.errorInstance));
    }
    assert.fail(report.join('\n'));
  });
});
