// SPDX-License-Identifier: MIT
//
// What the browser tests share of the terminal: keys as a person presses
// them at the web page, and the same keys typed at the native program on a
// real terminal (pty_keys.py); the page's screen and status read back as a
// person reads them; and the answer found in either.
//
// A step is text typed as it stands, a key by its name, Ctrl with a key, or
// text pasted from the clipboard; each also has the bytes a terminal sends
// for it.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chord, clipboardText, copyText } from './browser_env.mjs';

export const bare = (text) => text.replace(/\s/g, '');

// The program's texts (the facts' texts), and the two numbers of an answer
// in a screen's text, however it wrapped: "N and M", or "no answer".
export function textsOf(facts) {
  const [prompt, leadIn, middle, closing] = ['prompt', 'leadIn', 'middle', 'closing']
    .map((name) => facts.texts[name].text);
  const pattern = new RegExp(`${bare(leadIn)}(-?[0-9]+)${bare(middle)}([0-9]+)${bare(closing)}`);
  return {
    prompt, leadIn, middle, closing,
    answer: (shown, absolute) => `${leadIn}${shown}${middle}${absolute}${closing}`,
    numbersIn: (text) => {
      const found = bare(text).match(pattern);
      return found ? `${found[1]} and ${found[2]}` : 'no answer';
    },
  };
}

// ---- Keys

export const key = (name, bytes) => ({ name, bytes });
export const Enter = key('Enter', '\r');
export const Tab = key('Tab', '\t');
export const Backspace = key('Backspace', '\x7f');
export const Space = key(' ', ' ');
export const Left = key('ArrowLeft', '\x1b[D');
export const Right = key('ArrowRight', '\x1b[C');
// Ctrl with a letter, or with \ (Ctrl-\).
export const ctrl = (letter) => ({
  ctrl: letter === '\\' ? 'Backslash' : `Key${letter}`,
  bytes: String.fromCharCode(letter.charCodeAt(0) - 64),
});
// As a terminal pastes: its line ends become Enter.
export const paste = (text, { shift = false } = {}) => ({ paste: text, shift, bytes: text.replace(/\r?\n/g, '\r') });
export const times = (count, step) => Array(count).fill(step);
export const bytesOf = (step) => step.bytes ?? step;

// The clipboard, filled as a person fills it: text copied from a page of
// its own, so that the page under test keeps its focus wherever it is. It
// is opened before the page under test, which is then in front (a page
// behind is not painted).
export class Clipboard {
  static async open(context) {
    const page = await context.newPage();
    await page.setContent('<title>clipboard</title>');
    return new Clipboard(page);
  }

  constructor(page) {
    this.page = page;
  }

  copy(text) {
    return copyText(this.page, text);
  }

  // What the clipboard holds.
  text() {
    return clipboardText(this.page);
  }
}

// Types a step at whatever has the page's focus.
export async function typeStep(page, step, clipboard) {
  if (typeof step === 'string') {
    await page.keyboard.type(step);
  } else if (step.ctrl) {
    await chord(page, step.ctrl);
  } else if (step.paste !== undefined) {
    await clipboard.copy(step.paste);
    await chord(page, 'KeyV', step);
  } else {
    await page.keyboard.press(step.name);
  }
}

// The native program on a real terminal (pty_keys.py), from a test's
// arguments (--python, --pty-keys, --native) and the facts' texts.
export const nativeTerminal = (args, facts) => ({
  python: args.python, ptyKeys: args['pty-keys'], native: args.native, texts: facts.texts,
});

// The same keys at the native program on a real terminal (nativeTerminal):
// resolves with what it showed, decoded, and its status. With `pauses`
// (milliseconds before each step), each step is typed after its pause.
export function onTerminal({ python, ptyKeys, native, texts }, steps, pauses = null) {
  const timed = pauses !== null;
  const input = timed
    ? JSON.stringify(steps.map((step, index) => ({ pause: pauses[index], text: bytesOf(step) })))
    : Buffer.concat(steps.map((step) => Buffer.from(bytesOf(step), 'utf8')));
  return new Promise((resolve, reject) => {
    const run = spawn(python, [ptyKeys, ...(timed ? ['--timed'] : []), native], { stdio: ['pipe', 'pipe', 'inherit'] });
    const shown = [];
    run.stdout.on('data', (chunk) => shown.push(chunk));
    run.on('error', reject);
    run.on('close', (status) => resolve({ shown: decodeShown(Buffer.concat(shown), texts), status }));
    run.stdin.end(input);
  });
}

// What a terminal showed, as text: the program's texts (the facts' texts,
// in EUC-KR) as what they spell, and all else (the echo of the keys, the
// numbers) as UTF-8, the terminal's own. Each is decoded apart, so that
// the bytes of a key never take a byte of the text after them (the echo
// of a € read as EUC-KR ends in a lead byte).
const utf8 = new TextDecoder();
function decodeShown(bytes, texts) {
  const known = Object.values(texts).map(({ hex, text }) => ({ bytes: Buffer.from(hex, 'hex'), text }));
  let text = '';
  let from = 0;
  for (let at = 0; at < bytes.length;) {
    const found = known.find((candidate) => bytes.subarray(at, at + candidate.bytes.length).equals(candidate.bytes));
    if (found === undefined) {
      at += 1;
    } else {
      text += utf8.decode(bytes.subarray(from, at)) + found.text;
      at += found.bytes.length;
      from = at;
    }
  }
  return text + utf8.decode(bytes.subarray(from));
}

// ---- The page

// What the terminal's rows show, as a person reads them: blanks at the end
// of a row do not show, nor empty rows at the end.
export const screenOf = (page) => page.$$eval('.xterm-rows > div',
  (rows) => rows.map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()).join('\n').replace(/\n+$/, ''));
export const statusOf = (page) => page.$eval('#status', (element) => element.textContent);
// The exit status in a status line's text, or undefined.
export const exitStatusIn = (text) => {
  const found = text.match(/종료 상태: ([0-9]+)/);
  return found ? Number(found[1]) : undefined;
};
// Whether a status line's text tells that a run has started.
export const runStartedIn = (text) => text.includes('실행 중입니다');

// Waits until what the screen shows ends with `text`, blanks aside.
export async function screenEndsWith(page, text, timeout = 30_000) {
  await page.waitForFunction((wanted) => {
    const rows = document.querySelector('.xterm-rows');
    return rows !== null && rows.textContent.replace(/\s/g, '').endsWith(wanted);
  }, { timeout }, bare(text));
}

// Waits until the screen's last line is the prompt, as a run shows it
// before anything is typed.
export const promptShown = (page, prompt) => screenEndsWith(page, prompt);

// Whether the terminal's rows that hold `text` (its first occurrence,
// however it wrapped) are in view: inside the visual viewport and inside
// the terminal's box.
export async function rowsInView(page, text) {
  return page.evaluate((wanted) => {
    const rows = [...document.querySelectorAll('.xterm-rows > div')];
    const texts = rows.map((row) => row.textContent.replace(/\s/g, ''));
    const joined = (first, last) => texts.slice(first, last + 1).join('');
    const last = texts.findIndex((_, at) => joined(0, at).includes(wanted));
    if (last === -1) {
      return { 'on the screen': false };
    }
    let first = last;
    while (!joined(first, last).includes(wanted)) {
      first -= 1;
    }
    const [top, bottom] = [rows[first].getBoundingClientRect().top, rows[last].getBoundingClientRect().bottom];
    const box = document.getElementById('terminal').getBoundingClientRect();
    const view = window.visualViewport ?? { offsetTop: 0, height: window.innerHeight };
    return {
      'on the screen': true,
      'in the window': top >= view.offsetTop - 0.5 && bottom <= view.offsetTop + view.height + 0.5,
      "in the terminal's box": top >= box.top - 0.5 && bottom <= box.bottom + 0.5,
    };
  }, bare(text));
}
export const allInView = { 'on the screen': true, 'in the window': true, "in the terminal's box": true };

// How the terminal draws its text in its cells, from the rows' rectangles:
// the letter-spacings that squeeze its glyphs together (negative ones, where
// the glyphs are drawn wider than the cells measured for them), the rows
// whose text is drawn taller than the row, and the size of its text as drawn
// (the width of its first wide character, a Hangul syllable, which is one em
// in the page's font, with the letter-spacing taken off), rounded; 0 while
// the rows hold no such character (as while the terminal draws them anew).
export const cellsOf = (page) => page.evaluate(() => {
  const rows = [...document.querySelectorAll('.xterm-rows > div')].filter((row) => row.textContent.trim() !== '');
  const spacing = (element) => parseFloat(getComputedStyle(element).letterSpacing) || 0;
  const spans = rows.flatMap((row) => [...row.querySelectorAll('span')]);
  const range = document.createRange();
  const taller = rows.filter((row) => {
    range.selectNodeContents(row);
    return range.getBoundingClientRect().height > row.getBoundingClientRect().height + 0.5;
  });
  const wide = spans.find((span) => /[\uac00-\ud7a3]/.test(span.textContent));
  let size = 0;
  if (wide !== undefined) {
    const at = wide.textContent.search(/[\uac00-\ud7a3]/);
    range.setStart(wide.firstChild, at);
    range.setEnd(wide.firstChild, at + 1);
    size = Math.round(range.getBoundingClientRect().width - spacing(wide));
  }
  return {
    squeezed: [...new Set([document.querySelector('.xterm-rows'), ...spans].map(spacing).filter((by) => by < 0))],
    taller: taller.map((row) => row.textContent.trim()),
    size,
  };
});

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function nextFrames(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// How long a run may take to end once its line is sent: a bound for a page
// that never ends it, far past what a busy machine takes.
const RUN_END_MS = 30_000;

// Waits until the run has ended and the screen shows all it wrote, for up
// to RUN_END_MS; whether it ended. A browser that stopped answering fails
// here, as anywhere.
export async function runEnded(page) {
  try {
    await page.waitForSelector('#again:not([hidden])', { timeout: RUN_END_MS });
  } catch (error) {
    if (error?.name === 'TimeoutError') {
      return false;
    }
    throw error;
  }
  await nextFrames(page);
  return true;
}

// The run must end: fails, saying so, where it does not.
export async function mustEnd(page) {
  assert.ok(await runEnded(page), `the run did not end within ${RUN_END_MS / 1000} s`);
}

// The part of a screen's text from its last prompt on, wrapped or not: the
// last run's (the whole text where no prompt shows).
export function lastRunOf(screen, prompt) {
  const pattern = new RegExp([...bare(prompt)].map((c) => c.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('\\s*'), 'g');
  return screen.slice([...screen.matchAll(pattern)].at(-1)?.index ?? 0);
}

// Keeps in `seen` anything the page logs as an error or warning, a request
// that fails, or a breach of its Content-Security-Policy, for a test to
// find none. One warning is no fault of the page's: xterm.js's own note that
// one of its idle-time tasks ran more than 20 ms past the browser's
// deadline, which a busy machine causes by pausing the browser, whatever
// the page does. Only where the engine shows the page's console
// (browser_env.mjs's ENGINES).
const MACHINE_PAUSED = /^task queue exceeded allotted deadline by \d+ms$/;
export async function watch(page, seen) {
  page.on('console', (message) => {
    if (['error', 'warn', 'warning', 'assert'].includes(message.type()) && !MACHINE_PAUSED.test(message.text())) {
      seen.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => seen.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => seen.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) {
      seen.push(`${response.status()} for ${response.url()}`);
    }
  });
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`Content-Security-Policy: ${event.violatedDirective} blocked ${event.blockedURI}`);
    });
  });
}
