// SPDX-License-Identifier: MIT
//
// Drives the web page in a real browser, headless, as a user would: types at
// the terminal and reads what the screen shows.
//
//   node browser.mjs --browser chromium|firefox --executable PATH
//        --bundle DIR --node-modules DIR --out DIR
//        --texts PROMPT_HEX LEAD_IN_HEX MIDDLE_HEX CLOSING_HEX
//
// Serves the bundle from 127.0.0.1 and, in one page:
//   - types -8 and Enter: the screen is the prompt with -8, then the answer;
//     the page shows exit status 0; a screenshot is saved in OUT;
//   - runs again: blank lines before a number, letters, Ctrl-D at the prompt
//     (the answer on the prompt's own line), Backspace editing, Ctrl-C;
//   - loads the page five times and writes the median time from loading it
//     to the prompt on screen to OUT/BROWSER-prompt-ms.txt.
// The texts are given as EUC-KR hex, the tests' own copy, and decoded here.
// The browser runs with a font configuration that has no Korean font, so the
// Korean can only show in the page's own font.

import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import process from 'node:process';

function options(argv) {
  const result = { texts: [] };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i].replace(/^--/, '');
    if (name === 'texts') {
      result.texts = argv.slice(i + 1, i + 5);
      i += 4;
    } else {
      result[name] = argv[++i];
    }
  }
  for (const required of ['browser', 'executable', 'bundle', 'node-modules', 'out']) {
    if (!result[required]) {
      throw new Error(`browser.mjs needs --${required}`);
    }
  }
  if (result.texts.length !== 4) {
    throw new Error('browser.mjs needs --texts with four hex strings');
  }
  return result;
}

const args = options(process.argv.slice(2));
const require = createRequire(path.join(path.resolve(args['node-modules']), 'noop.js'));
const puppeteer = require('puppeteer-core');

const decoder = new TextDecoder('euc-kr');
const [prompt, leadIn, middle, closing] = args.texts.map(
  (hex) => decoder.decode(Buffer.from(hex.replace(/ /g, ''), 'hex')));
const answer = (shown, absolute) => `${leadIn}${shown}${middle}${absolute}${closing}`;

// A static file server for the bundle, on loopback only.
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
};
const bundle = path.resolve(args.bundle);
const server = createServer(async (request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  const file = path.join(bundle, name === '/' ? 'index.html' : name);
  if (!file.startsWith(bundle + path.sep)) {
    response.writeHead(403).end();
    return;
  }
  try {
    const body = await readFile(file);
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

// A font configuration with no Korean font: only DejaVu, where it is.
const profile = await mkdtemp(path.join(process.env.TMPDIR || tmpdir(), `absval-${args.browser}-`));
const fontsConf = path.join(profile, 'fonts.conf');
await writeFile(fontsConf, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>${path.join(profile, 'fontconfig-cache')}</cachedir>
</fontconfig>
`);
const env = { ...process.env, FONTCONFIG_FILE: fontsConf, HOME: profile };

const launch = {
  executablePath: args.executable,
  headless: true,
  env,
  userDataDir: path.join(profile, 'data'),
  timeout: 120_000,
};
if (args.browser === 'firefox') {
  Object.assign(launch, { browser: 'firefox' });
} else {
  Object.assign(launch, {
    browser: 'chrome',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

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

const browser = await puppeteer.launch(launch);
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 560 });
  page.on('pageerror', (error) => failures.push(`page error: ${error}`));

  // Waits until the program has asked (or ended), then returns the screen.
  const screenWhen = async (condition) => {
    await page.waitForFunction(condition, { timeout: 30_000 });
    return page.evaluate(() => window.absval.screen());
  };
  const asking = (runs) => `window.absval && window.absval.runs === ${runs} &&
    window.absval.reading`;
  const ended = (runs) => `window.absval.runs === ${runs} && window.absval.status !== null`;
  const status = () => page.evaluate(() => window.absval.status);
  const statusText = () => page.$eval('#status', (element) => element.textContent);
  const runAgain = async (runs) => {
    await page.click('#again');
    await screenWhen(asking(runs));
  };
  const press = async (key, modifier) => {
    if (modifier) {
      await page.keyboard.down(modifier);
    }
    await page.keyboard.press(key);
    if (modifier) {
      await page.keyboard.up(modifier);
    }
  };
  // Blanks at the end of a line do not show on a screen.
  const shownPrompt = prompt.trimEnd();

  await page.goto(url);
  expectEqual('the prompt shows before any input',
    await screenWhen(asking(1)), [shownPrompt]);
  expectEqual('the page has its own font for the Korean',
    await page.evaluate(() => document.fonts.check('18px AbsvalMono', '절')), true);

  await page.keyboard.type('-8');
  await press('Enter');
  expectEqual('-8 and Enter', await screenWhen(ended(1)), [prompt + '-8', answer(-8, 8)]);
  expectEqual('the exit status after -8', await status(), 0);
  expectEqual('the status line', (await statusText()).includes('종료 상태: 0'), true);
  await mkdir(args.out, { recursive: true });
  await page.screenshot({ path: path.join(args.out, `${args.browser}.png`) });

  await runAgain(2);
  await press('Enter');
  await press('Enter');
  await page.keyboard.type('5');
  await press('Enter');
  expectEqual('blank lines before a number', await screenWhen(ended(2)),
    [shownPrompt, '', '5', answer(5, 5)]);

  await runAgain(3);
  await page.keyboard.type('abc');
  await press('Enter');
  expectEqual('letters', await screenWhen(ended(3)), [prompt + 'abc', answer(0, 0)]);

  await runAgain(4);
  await press('KeyD', 'Control');
  expectEqual('Ctrl-D at the prompt', await screenWhen(ended(4)), [prompt + answer(0, 0)]);

  await runAgain(5);
  await page.keyboard.type('-93');
  await press('Backspace');
  await press('Backspace');
  await page.keyboard.type('8');
  await press('Enter');
  expectEqual('Backspace editing', await screenWhen(ended(5)), [prompt + '-8', answer(-8, 8)]);

  await runAgain(6);
  await page.keyboard.type('12');
  await press('KeyC', 'Control');
  await screenWhen(ended(6));
  expectEqual('Ctrl-C ends the run with status 130', await status(), 130);

  // From loading the page to the prompt on screen, five times.
  const times = [];
  for (let i = 0; i < 5; i++) {
    await page.goto(url);
    await screenWhen(asking(1));
    times.push(await page.evaluate(() => window.absval.promptShownAt));
  }
  times.sort((a, b) => a - b);
  const median = times[2].toFixed(0);
  await writeFile(path.join(args.out, `${args.browser}-prompt-ms.txt`), `${median}\n`);
  console.log(`${args.browser}: the prompt shows ${median} ms after the page starts loading (median of 5)`);
} finally {
  await browser.close();
  server.close();
  await rm(profile, { recursive: true, force: true });
}

if (failures.length > 0) {
  console.error(`${args.browser}:\n${failures.join('\n')}`);
  process.exit(1);
}
console.log(`${args.browser}: the page works as a console`);
