// SPDX-License-Identifier: MIT
//
// Times the web page from navigation to its prompt on the screen, in
// Chromium and Firefox, beside its floor: the same page whose program only
// writes the prompt (bench/web-floor.js), which is what the terminal alone
// costs. Each load is in a fresh browser context; the page and its floor
// take turns, in alternating order, LOADS times each; the figures are the
// medians. Prints one line a browser:
//
//   BROWSER PAGE_MS FLOOR_MS
//
//   node bench/web.mjs --node-modules DIR --page DIR --floor DIR
//        --prompt-hex HEX --loads N
//
// "On the screen" is when the terminal's rows first hold the whole prompt,
// seen by a MutationObserver the benchmark adds to the page before it loads.

import process from 'node:process';
import { launchBrowser, puppeteerFrom, serve } from '../tests/browser_env.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
const puppeteer = puppeteerFrom(args['node-modules']);
const prompt = new TextDecoder('euc-kr').decode(Buffer.from(args['prompt-hex'].replace(/ /g, ''), 'hex'))
  .replace(/\s/g, '');
const loads = Number(args.loads);

const server = await serve([
  { prefix: '/page/', folder: args.page },
  { prefix: '/floor/', folder: args.floor },
]);

// Milliseconds from navigation to the prompt on the screen, for one load.
async function timeToPrompt(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument((text) => {
    new MutationObserver((changes, observer) => {
      const rows = document.querySelector('.xterm-rows');
      if (rows && rows.textContent.replace(/\s/g, '').includes(text)) {
        window.promptOnScreenAt = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true, characterData: true });
  }, prompt);
  await page.goto(url);
  await page.waitForFunction(() => window.promptOnScreenAt !== undefined, { timeout: 60_000 });
  const time = await page.evaluate(() => window.promptOnScreenAt);
  await context.close();
  return time;
}

const median = (numbers) => [...numbers].sort((a, b) => a - b)[Math.floor(numbers.length / 2)];

try {
  for (const [name, executable] of [['chromium', '/usr/bin/chromium'], ['firefox', '/usr/bin/firefox-esr']]) {
    const browser = await launchBrowser(puppeteer, name, executable);
    try {
      const times = { page: [], floor: [] };
      await timeToPrompt(browser, `${server.url}/floor/`);  // the browser's own first start, not counted
      for (let i = 0; i < loads; i++) {
        const order = i % 2 === 0 ? ['page', 'floor'] : ['floor', 'page'];
        for (const which of order) {
          times[which].push(await timeToPrompt(browser, `${server.url}/${which}/`));
        }
      }
      console.log(`${name} ${median(times.page).toFixed(0)} ${median(times.floor).toFixed(0)}`);
    } finally {
      await browser.close();
    }
  }
} finally {
  server.close();
}
