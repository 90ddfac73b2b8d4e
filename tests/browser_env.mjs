// SPDX-License-Identifier: MIT
//
// What the browser tests and the web benchmark share: the engines and what
// each one's driver can do; a browser started headless, as a visitor's would
// run, with a font configuration that has no Korean font (so the Korean can
// only show in the page's own font); Lighthouse's report of a page; a static
// web server on loopback; and the keyboard's chords and the clipboard, used
// as a person uses them.

import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { launchWebKit, Unanswered } from './webkit.mjs';

// What each engine's driver can do where they differ: Chromium's and
// Firefox's through puppeteer (the DevTools protocol, WebDriver BiDi),
// WebKit's through its WebDriver (webkit.mjs). A test that needs what its
// engine lacks is skipped, and says why.
export const ENGINES = {
  chromium: { console: true, scriptFirst: true, touch: true, composition: true, forcedColors: true, media: true },
  firefox: { console: true, scriptFirst: true, touch: false, composition: false, forcedColors: false, media: false },
  webkit: { console: false, scriptFirst: false, touch: false, composition: false, forcedColors: false, media: false },
};
const LACKING = {
  console: 'its WebDriver shows no page\'s console',
  scriptFirst: 'its WebDriver runs no script before the page\'s own',
  touch: 'its driver emulates no touch screen',
  composition: "only Chromium's DevTools protocol composes text as a phone's keyboard does",
  forcedColors: "only Chromium's DevTools protocol emulates forced colours (a high-contrast theme)",
  media: "only Chromium's DevTools protocol emulates print and a wish for less motion",
};

// For node:test's `skip`: false where the engine `name` can do `what`, else
// why it cannot.
export const unless = (name, what) => !ENGINES[name][what] && `${name}: ${LACKING[what]}`;

// puppeteer-core, from the page's pinned npm packages.
export function puppeteerFrom(nodeModules) {
  return createRequire(path.join(path.resolve(nodeModules), 'noop.js'))('puppeteer-core');
}

// Lighthouse's module `file` (a path in its package, an ES module) from the
// pinned npm packages in `nodeModules`.
export function lighthouseFrom(nodeModules, file) {
  return import(pathToFileURL(path.join(path.resolve(nodeModules), 'lighthouse', file)).href);
}

// Starts the browser `name` (chromium, firefox or webkit), as the facts give
// its program (facts.browsers.NAME; WebKit's WebDriver, with facts.webkit
// telling its browser), in a profile of its own that is removed when it
// closes. The drivers come from the pinned npm packages in `nodeModules`.
// With `windowed`, Chromium and Firefox open a window on the X display, as
// WebKit always does, and take their keys from it as a person's browser
// does: through the input method that `env` (added to the environment)
// names, and in Firefox with a pointer that is a finger where `coarse`; and
// the machine has a Korean font, as a desktop where Korean is typed has,
// for what is typed beyond the page's own characters. With `set`, the
// browser has those of the visitors' settings (VISITOR_SETTINGS) that its
// engine can be given.
export async function launchBrowser(nodeModules, name, facts, { windowed = false, env: more = {}, coarse = false, set = [] } = {}) {
  const given = set.map((setting) => VISITOR_SETTINGS[setting][name]);
  const executable = facts.browsers[name];
  const profile = await mkdtemp(path.join(process.env.TMPDIR || tmpdir(), `absval-${name}-`));
  const fontsConf = path.join(profile, 'fonts.conf');
  await writeFile(fontsConf, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>${windowed ? '\n  <dir>/usr/share/fonts/truetype/nanum</dir>' : ''}
  <cachedir>${path.join(profile, 'fontconfig-cache')}</cachedir>
</fontconfig>
`);
  const env = { ...process.env, FONTCONFIG_FILE: fontsConf, HOME: profile, ...more,
    ...Object.assign({}, ...given.map((setting) => setting.env)) };
  if (name === 'webkit') {
    // WebKit paints with the CPU, as Chromium does here (--disable-gpu):
    // the display is Xvfb's, with no GPU, and WebKit's GPU painting thread
    // (SkiaGPUWorker) drew through Mesa's software GL, which at times
    // crashed it on a busy machine (a segfault in swrast_dri.so), and the
    // browser's session was gone in the middle of a test.
    env.WEBKIT_SKIA_ENABLE_CPU_RENDERING = '1';
    return withProfile(await launchWebKit({ nodeModules, driver: executable, binary: facts.webkit.browser, env,
      args: given.flatMap((setting) => setting.browserArgs ?? []) }), profile);
  }
  // (Chromium's preferences, as its settings page keeps them)
  const preferences = given.map((setting) => setting.preferences).filter(Boolean);
  if (preferences.length > 0) {
    await mkdir(path.join(profile, 'data', 'Default'), { recursive: true });
    await writeFile(path.join(profile, 'data', 'Default', 'Preferences'), JSON.stringify(Object.assign({}, ...preferences)));
  }
  const options = {
    executablePath: executable,
    headless: !windowed,
    env,
    userDataDir: path.join(profile, 'data'),
    timeout: 120_000,
    // A window's page is as large as the window.
    ...(windowed ? { defaultViewport: null } : {}),
  };
  if (name === 'firefox') {
    options.browser = 'firefox';
    if (windowed) {
      // Firefox under a driver takes keys past the input method unless it
      // is told that it is not under test (its focus's test mode), and
      // leaves a page without the question the page asks for
      // (beforeunload) unless told to ask, as a person's Firefox does; a
      // primary pointer that is coarse is a touch screen's.
      options.extraPrefsFirefox = {
        'focusmanager.testmode': false,
        'dom.disable_beforeunload': false,
        ...(coarse ? { 'ui.primaryPointerCapabilities': 1 } : {}),
      };
      options.args = [`--width=${WINDOW.width}`, `--height=${WINDOW.height}`];
    }
    options.extraPrefsFirefox = { ...options.extraPrefsFirefox, ...Object.assign({}, ...given.map((setting) => setting.prefs)) };
  } else {
    // Chromium, as root and on a machine without a network beyond loopback;
    // it resolves no host name, so that nothing it is asked for leaves the
    // machine (the tests' server is 127.0.0.1).
    options.browser = 'chrome';
    options.args = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'];
    if (windowed) {
      options.args.push('--window-position=0,0', `--window-size=${WINDOW.width},${WINDOW.height}`);
    }
    options.args.push(...given.flatMap((setting) => setting.args ?? []));
  }
  return withProfile(await puppeteerFrom(nodeModules).launch(options), profile);
}

const NO_FONT_SIZES = "WebKit: MiniBrowser's command line takes none of WebKitGTK's font sizes";

// Settings that visitors give their browsers, as each engine takes them:
// Chromium on its command line or in its profile's preferences, Firefox in
// its preferences, WebKitGTK on MiniBrowser's command line or in its web
// process's environment (JavaScriptCore's options); where an engine cannot
// be given one, why is in `cannot`.
export const VISITOR_SETTINGS = {
  // As an iPhone's Lockdown Mode, Firefox with WebAssembly turned off, or
  // Chromium without its JIT.
  'no WebAssembly': {
    chromium: { args: ['--js-flags=--jitless'] },
    firefox: { prefs: { 'javascript.options.wasm': false } },
    webkit: { env: { JSC_useWasm: 'false' } },
  },
  'a dark colour scheme': {
    chromium: { args: ['--force-dark-mode'] },
    firefox: { prefs: { 'layout.css.prefers-color-scheme.content-override': 0 } },
    webkit: { env: { GTK_THEME: 'Adwaita:dark' } },
  },
  'no JavaScript': {
    chromium: { args: ['--blink-settings=scriptEnabled=false'] },
    firefox: { prefs: { 'javascript.enabled': false } },
    webkit: { browserArgs: ['--enable-javascript=false'] },
  },
  // A larger text: the default font size (Chromium's "Font size", Firefox's
  // fonts for Korean, as the page is), or a minimum font size, which
  // low-vision visitors set. (MiniBrowser takes WebKitGTK's settings on its
  // command line, but only those that are text or true or false, not sizes.)
  ...Object.fromEntries([24, 32].map((size) => [`a default font size of ${size} px`, {
    chromium: { preferences: { webkit: { webprefs: { default_font_size: size } } } },
    firefox: { prefs: { 'font.size.variable.ko': size } },
    cannot: { webkit: NO_FONT_SIZES },
  }])),
  'a minimum font size of 24 px': {
    chromium: { preferences: { webkit: { webprefs: { minimum_font_size: 24 } } } },
    firefox: { prefs: { 'font.minimum-size.ko': 24 } },
    cannot: { webkit: NO_FONT_SIZES },
  },
  // Text-only zoom, for x_keys.mjs to zoom with the browser's own keys:
  // Firefox's "Zoom text only" (with its steps 50, 100 and 200 %, so that one
  // Ctrl++ is 200 %) and MiniBrowser's (its steps are 20 % apart).
  'text-only zoom': {
    firefox: { prefs: { 'browser.zoom.full': false, 'toolkit.zoomManager.zoomValues': '.5,1,2' } },
    webkit: { browserArgs: ['--zoom-text-only=true'] },
    cannot: { chromium: 'Chromium: its zoom is the whole page\'s, never its text\'s alone' },
  },
};

// For node:test's `skip`: false where the engine `name` can be given
// `setting`, else why it cannot.
export const cannotSet = (name, setting) => VISITOR_SETTINGS[setting].cannot?.[name] ?? false;

// Whether `error` is a browser's command that went unanswered: puppeteer's
// protocol timeout, or webkit.mjs's bound on a WebDriver command. Such a
// browser answers nothing after, so a test asks it nothing more.
export const unanswered = (error) => error instanceof Unanswered
  || (error?.name === 'ProtocolError' && error.message.includes("'protocolTimeout'"));

// A test goes on to its next case whatever the page holds: the question
// that the page has the browser ask before it is left (on beforeunload,
// while a line is typed) is answered Leave, as a person going elsewhere
// answers it. (WebKit's driver answers it so itself.)
export function leaveWhenAsked(page) {
  page.on?.('dialog', (dialog) => {
    if (dialog.type() === 'beforeunload') {
      dialog.accept();
    }
  });
}

// The size of a windowed browser's window.
export const WINDOW = { width: 1200, height: 860 };

// Lighthouse's report (its result, "lhr") of the page at `url`, on its
// default profile: a mid-range phone on a mobile link, whose link and CPU it
// simulates from the load it watches. Lighthouse (from the pinned packages
// in `nodeModules`) drives Chromium, started by launchBrowser.
//
// Its audit of the site's robots.txt is left out: Lighthouse fetches the
// file from within the page, under the page's Content-Security-Policy,
// which lets the page fetch nothing, so that it fails on this page whatever
// the site's robots.txt is (a limitation Lighthouse's makers know of). The
// file is the site's, not the page's.
export async function lighthouseReport(nodeModules, facts, url) {
  const { default: lighthouse } = await lighthouseFrom(nodeModules, 'core/index.js');
  const browser = await launchBrowser(nodeModules, 'chromium', facts);
  try {
    const port = Number(new URL(browser.wsEndpoint()).port);
    return (await lighthouse(url, { port, output: 'json', logLevel: 'error', skipAudits: ['robots-txt'] })).lhr;
  } finally {
    await browser.close();
  }
}

// How long a browser that puppeteer started may take to close before it is
// ended.
const CLOSE_MS = 30_000;

// The browser's close also removes its profile, and ends what is left of
// it: puppeteer starts the browser as a process group of its own, and a
// page's process that stopped answering outlives the browser, holding its
// output open (and node with it), or keeps it from closing at all.
function withProfile(browser, profile) {
  const close = browser.close.bind(browser);
  browser.close = async () => {
    const group = browser.process?.()?.pid;
    const end = () => {
      try {
        process.kill(-group, 'SIGKILL');
      } catch {
        // nothing is left of it
      }
    };
    const timer = group && setTimeout(end, CLOSE_MS);
    try {
      await close();
    } finally {
      clearTimeout(timer);
      if (group) {
        end();
      }
      await rm(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// How long a route's stall lasts: long enough for a page's scripts to have
// run on a busy machine before the rest of the page arrives.
const STALL_MS = 2000;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Serves folders on 127.0.0.1. Each route is { prefix, folder }, and may
// have edit(html) to change an HTML page as it is sent, and stall(html),
// the number of characters of an HTML page after which its sending stalls
// for STALL_MS, as a slow link does. With `gzip`, a file goes
// gzip-compressed to a browser that takes it so, as a web server's usually
// does. Resolves with the server's address, http://127.0.0.1:PORT, and
// close().
export async function serve(routes, { gzip = false } = {}) {
  const server = createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const route = routes.find((candidate) => name.startsWith(candidate.prefix));
    if (!route) {
      response.writeHead(404).end();
      return;
    }
    const folder = path.resolve(route.folder);
    const file = path.join(folder, name.slice(route.prefix.length) || 'index.html');
    if (!file.startsWith(folder + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    let body;
    try {
      body = await readFile(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    const type = TYPES[path.extname(file)] ?? 'application/octet-stream';
    if (route.edit && type.startsWith('text/html')) {
      body = route.edit(body.toString('utf8'));
    }
    if (route.stall && type.startsWith('text/html')) {
      const html = body.toString('utf8');
      const at = route.stall(html);
      response.writeHead(200, { 'Content-Type': type });
      response.write(html.slice(0, at));
      setTimeout(() => response.end(html.slice(at)), STALL_MS);
      return;
    }
    if (gzip && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
      response.writeHead(200, { 'Content-Type': type, 'Content-Encoding': 'gzip' }).end(gzipSync(body, { level: 9 }));
      return;
    }
    response.writeHead(200, { 'Content-Type': type }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// Presses Ctrl (and Shift) with the key `code`.
export async function chord(page, code, { shift = false } = {}) {
  await page.keyboard.down('Control');
  if (shift) {
    await page.keyboard.down('Shift');
  }
  await page.keyboard.press(code);
  if (shift) {
    await page.keyboard.up('Shift');
  }
  await page.keyboard.up('Control');
}

// Puts the text on the clipboard, copied from a field of its own as a person
// would copy it.
export async function copyText(page, text) {
  await page.evaluate((value) => {
    const area = document.createElement('textarea');
    area.id = 'clipboard-source';
    area.value = value;
    document.body.append(area);
    area.focus();
    area.select();
  }, text);
  await chord(page, 'KeyC');
  await page.evaluate(() => document.getElementById('clipboard-source').remove());
}

// What the clipboard holds, pasted into a field of its own.
export async function clipboardText(page) {
  await page.evaluate(() => {
    const area = document.createElement('textarea');
    area.id = 'clipboard-target';
    document.body.append(area);
    area.focus();
  });
  await chord(page, 'KeyV');
  return page.evaluate(() => {
    const area = document.getElementById('clipboard-target');
    area.remove();
    return area.value;
  });
}
