// SPDX-License-Identifier: MIT
//
// Times the web page in Chromium and Firefox, and its prompt in WebKit, each
// load in a fresh browser context, LOADS times each, in alternating order;
// the figures are the medians. Prints:
//
//   prompt BROWSER PAGE_MS FLOOR_MS
//   paste BROWSER LONG_MS SHORT_MS
//   lines BROWSER LINES_MS SHORT_MS
//
//   phone PROFILE chromium PAGE_MS FLOOR_MS
//   slowdown MACHINE_INDEX TIMES PHONE_INDEX
//   polled webkit PAGE_MS FLOOR_MS
//   shift BROWSER PROFILE LARGEST|-
//   lighthouse SCORE FCP_MS LCP_MS TBT_MS CLS SPEED_INDEX_MS
//
// prompt: from navigation to its prompt on the screen, beside its floor: the
// same page whose program only writes the prompt (bench/web-floor.js), which
// is what the terminal alone costs. "On the screen" is when the terminal's
// rows first hold the whole prompt, seen by a MutationObserver the benchmark
// adds to the page before it loads.
//
// phone: the same in Chromium on a phone's link and CPU, as its DevTools
// protocol emulates them: "mobile", a mid-range phone on a mobile link
// (Lighthouse's mobile profile: 150 ms round trip, 1.6 Mbit/s down,
// 750 kbit/s up, and the CPU of the phone that its slowdown of 4 times
// stands for, below), and "fast3g", Chromium's own Fast 3G (no CPU
// slowdown).
//
// slowdown: how many times the mobile profile slows this machine's CPU,
// between this machine's benchmark index and the emulated phone's, as
// measured in Chromium (Lighthouse's computeBenchmarkIndex, the median of
// three runs each).
//
// polled: the prompt's time in WebKit (tests/webkit.mjs), which runs no
// script of the benchmark's before the page's own: the page is opened
// without waiting for it to load, and asked again and again, one WebDriver
// call after another, whether its prompt is on the screen; its time is that
// of the first answer that says so. It is later than the moment the prompt
// showed by up to one call (some milliseconds), for the page as for its floor.
//
// shift: how far the page's layout moved while it loaded, up to its prompt
// and half a second after it, as the browser reports it (the Layout
// Instability API, which Chromium has): the sum of every layout shift,
// the largest of the page's loads of that profile (desktop, or a phone's);
// "-" where the browser reports none. Every shift counts, as no key is
// pressed in a load, also those that Chromium marks as after an input
// (hadRecentInput), as it does for the whole load of a page that emulates a
// touch screen; Lighthouse counts them so too.
//
// lighthouse: Lighthouse's performance score (0-100) of the page, on its
// mobile profile (browser_env.mjs's lighthouseReport), with its metrics:
// first and largest contentful paint, total blocking time, cumulative
// layout shift and speed index. Its other scores are a test's
// (tests/lighthouse.mjs).
//
// paste: from a paste (Ctrl+V) at the prompt to the answer on the screen,
// for a short paste (10 digits and a line end) and a long one (100 000
// digits and a line end). lines: the same for 1 000 lines of one digit
// each, beside the short paste.
//
// The texts and the browsers are the wasm build's configured facts
// (cmake/Facts.cmake).
//
//   node bench/web.mjs --node-modules DIR --facts FACTS.json --page DIR
//        --floor DIR --loads N --phone-loads N
//
// --loads is how many loads each median is of; --phone-loads the same on
// the phones, whose medians carry the goals enforced on ratios.

import {
  chord, copyText, launchBrowser, lighthouseFrom, lighthouseReport, puppeteerFrom, serve,
} from '../tests/browser_env.mjs';
import { suite } from '../tests/suite.mjs';

const { args, facts } = suite('web.mjs', { needs: ['node-modules', 'facts', 'page', 'floor', 'loads', 'phone-loads'] });
const puppeteer = puppeteerFrom(args['node-modules']);
const { pageFunctions } = await lighthouseFrom(args['node-modules'], 'core/lib/page-functions.js');
const bare = (text) => text.replace(/\s/g, '');
const prompt = bare(facts.texts.prompt.text);
const leadIn = bare(facts.texts.leadIn.text);
const loads = Number(args.loads);
const phoneLoads = Number(args['phone-loads']);
const pastes = { short: `${'9'.repeat(10)}\n`, long: `${'9'.repeat(100_000)}\n`, lines: '7\n'.repeat(1000) };

// Served as a web server serves them, compressed.
const server = await serve([
  { prefix: '/page/', folder: args.page },
  { prefix: '/floor/', folder: args.floor },
], { gzip: true });

// The benchmark index (Lighthouse's measure of a CPU's speed) of the phone
// that the mobile profile stands for. Lighthouse slows the CPU 4 times, as
// its CPU throttling calculator calibrates it for a machine of index 1533: a
// phone of a quarter of that. The profile slows this machine's CPU by as
// many times as its index is the phone's, measured before the phones' loads,
// so that the phone is much the same on any machine (the index measured
// under that slowdown, printed beside it, comes out somewhat lower than the
// phone's, as Chromium's slowdown is not exactly in proportion): a fast
// machine slowed 4 times is a fast phone, on which the page's bytes over the
// link weigh more beside the floor than they do on a mid-range phone (seen:
// on a machine of index 4 100, 1.25 x the floor slowed 4 times, and 1.08 x
// slowed 10.7 times, to this phone).
const PHONE_INDEX = 1533 / 4;

const PHONES = {
  mobile: { network: { latency: 150, download: 1.6e6 / 8, upload: 750e3 / 8 } },  // its cpu: PHONE_INDEX's
  fast3g: { network: puppeteer.PredefinedNetworkConditions['Fast 3G'], cpu: 1 },
};

// How long a load is watched for layout shifts after its prompt.
const SETTLE_MS = 500;

// The sum of the layout shifts of the page's load so far, SETTLE_MS from
// now, or null where the browser reports none. The observer, made now, is
// given all the load's shifts that came before (buffered).
const layoutShiftOf = (page) => page.evaluate((settle) => new Promise((resolve) => {
  if (!PerformanceObserver.supportedEntryTypes.includes('layout-shift')) {
    resolve(null);
    return;
  }
  let sum = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      sum += entry.value;
    }
  }).observe({ type: 'layout-shift', buffered: true });
  setTimeout(() => resolve(sum), settle);
}), SETTLE_MS);

// Milliseconds from navigation to the prompt on the screen, for one load;
// on a phone's link and CPU with `phone`; with `shifts`, the layout shift of
// the load too (else null).
async function timeToPrompt(browser, url, phone = null, shifts = false) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (phone === null) {
    await page.setViewport({ width: 1280, height: 800 });
  } else {
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    await page.emulateNetworkConditions(phone.network);
    await page.emulateCPUThrottling(phone.cpu);
  }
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
  const shift = shifts ? await layoutShiftOf(page) : null;
  await context.close();
  return { time, shift };
}

// timeToPrompt for WebKit, on the desktop only (it takes no `phone`):
// milliseconds from navigation to the first answer that says the prompt is
// on the screen, for one load, and with `shifts` its layout shift.
async function timeToPromptPolled(browser, url, phone = null, shifts = false) {
  const context = await browser.createBrowserContext({ pageLoadStrategy: 'none' });
  const page = await context.newPage();
  await page.goto(url);
  const deadline = Date.now() + 60_000;
  let time = null;
  let error = null;
  while (time === null) {
    if (Date.now() > deadline) {
      throw new Error(`${url}: no prompt within 60 s (${error})`);
    }
    // A call that the document before the page (blank) takes and then
    // unloads fails: it is made again.
    time = await page.evaluate((expected, address) => (location.href === address
      && document.querySelector('.xterm-rows')?.textContent.replace(/\s/g, '').includes(expected)
      ? performance.now() : null), prompt, url).catch((failure) => {
      error = failure;
      return null;
    });
  }
  const shift = shifts ? await layoutShiftOf(page) : null;
  await context.close();
  return { time, shift };
}

// The times of `time` (timeToPrompt by default) for the page and its floor,
// `count` times each, taking turns, and the largest layout shift of the
// page's loads (null where the browser reports none).
async function promptTimes(browser, count, phone = null, time = timeToPrompt) {
  const times = { page: [], floor: [], shift: null };
  for (let i = 0; i < count; i++) {
    for (const which of i % 2 === 0 ? ['page', 'floor'] : ['floor', 'page']) {
      const load = await time(browser, `${server.url}/${which}/`, phone, which === 'page');
      times[which].push(load.time);
      if (which === 'page' && load.shift !== null) {
        times.shift = Math.max(times.shift ?? 0, load.shift);
      }
    }
  }
  return times;
}

const shiftLine = (name, profile, shift) => `shift ${name} ${profile} ${shift === null ? '-' : shift.toFixed(4)}`;

// Milliseconds from a paste of `text` at the prompt to the answer on the
// screen, for one load.
async function timeToAnswer(browser, url, text) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url);
  await page.waitForFunction((expected) => document.querySelector('.xterm-rows')?.textContent
    .replace(/\s/g, '') === expected, { timeout: 60_000 }, prompt);
  await copyText(page, text);
  await page.focus('.xterm-helper-textarea');
  await page.evaluate((lead) => {
    document.addEventListener('paste', () => {
      window.pastedAt = performance.now();
    }, { capture: true });
    const rows = document.querySelector('.xterm-rows');
    new MutationObserver((changes, observer) => {
      if (rows.textContent.replace(/\s/g, '').includes(lead)) {
        window.answeredAt = performance.now();
        observer.disconnect();
      }
    }).observe(rows, { childList: true, subtree: true, characterData: true });
  }, leadIn);
  await chord(page, 'KeyV');
  await page.waitForFunction(() => window.answeredAt !== undefined, { timeout: 120_000 });
  const time = await page.evaluate(() => window.answeredAt - window.pastedAt);
  await context.close();
  return time;
}

const median = (numbers) => [...numbers].sort((a, b) => a - b)[Math.floor(numbers.length / 2)];

// The benchmark index of Chromium's CPU (`browser`'s), slowed `times` times,
// the median of three runs of Lighthouse's own measure, in a blank page.
async function benchmarkIndex(browser, times) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.emulateCPUThrottling(times);
  const runs = [];
  for (let i = 0; i < 3; i++) {
    runs.push(await page.evaluate(pageFunctions.computeBenchmarkIndex));
  }
  await context.close();
  return median(runs);
}

try {
  for (const name of ['chromium', 'firefox']) {
    const browser = await launchBrowser(args['node-modules'], name, facts);
    try {
      await timeToPrompt(browser, `${server.url}/floor/`);  // the browser's own first start, not counted
      const times = await promptTimes(browser, loads);
      console.log(`prompt ${name} ${median(times.page).toFixed(0)} ${median(times.floor).toFixed(0)}`);
      console.log(shiftLine(name, 'desktop', times.shift));
      if (name === 'chromium') {
        const machineIndex = await benchmarkIndex(browser, 1);
        const mobile = { ...PHONES.mobile, cpu: Math.max(1, machineIndex / PHONE_INDEX) };
        const phoneIndex = await benchmarkIndex(browser, mobile.cpu);
        console.log(`slowdown ${machineIndex.toFixed(0)} ${mobile.cpu.toFixed(1)} ${phoneIndex.toFixed(0)}`);
        for (const [profile, phone] of Object.entries({ ...PHONES, mobile })) {
          const onPhone = await promptTimes(browser, phoneLoads, phone);
          console.log(`phone ${profile} ${name} ${median(onPhone.page).toFixed(0)} ${median(onPhone.floor).toFixed(0)}`);
          console.log(shiftLine(name, profile, onPhone.shift));
        }
      }
      const pasted = { short: [], long: [], lines: [] };
      for (let i = 0; i < loads; i++) {
        for (const which of i % 2 === 0 ? ['short', 'long', 'lines'] : ['lines', 'long', 'short']) {
          pasted[which].push(await timeToAnswer(browser, `${server.url}/page/`, pastes[which]));
        }
      }
      console.log(`paste ${name} ${median(pasted.long).toFixed(0)} ${median(pasted.short).toFixed(0)}`);
      console.log(`lines ${name} ${median(pasted.lines).toFixed(0)} ${median(pasted.short).toFixed(0)}`);
    } finally {
      await browser.close();
    }
  }
  const report = await lighthouseReport(args['node-modules'], facts, `${server.url}/page/`);
  const metric = (id) => report.audits[id].numericValue;
  console.log(`lighthouse ${Math.round(report.categories.performance.score * 100)} ${['first-contentful-paint',
    'largest-contentful-paint', 'total-blocking-time'].map((id) => metric(id).toFixed(0)).join(' ')}`
    + ` ${metric('cumulative-layout-shift').toFixed(4)} ${metric('speed-index').toFixed(0)}`);
  const webkit = await launchBrowser(args['node-modules'], 'webkit', facts);
  try {
    await timeToPromptPolled(webkit, `${server.url}/floor/`);  // not counted, as above
    const times = await promptTimes(webkit, loads, null, timeToPromptPolled);
    console.log(`polled webkit ${median(times.page).toFixed(0)} ${median(times.floor).toFixed(0)}`);
    console.log(shiftLine('webkit', 'desktop', times.shift));
  } finally {
    await webkit.close();
  }
} finally {
  server.close();
}
