// SPDX-License-Identifier: MIT
//
// WebKit for the browser tests: WebKitGTK's MiniBrowser driven through its
// W3C WebDriver (WebKitWebDriver) on an X display of its own (Xvfb), behind
// the part of puppeteer's Browser, BrowserContext, Page and ElementHandle
// that the tests use, so that the same tests run in it.
//
// A browser context is a WebDriver session (a MiniBrowser of its own); each
// page in it is a window of that session, and the page acted on is brought
// to the front first, as a person would. Keys and the mouse go through
// WebDriver's actions, which WebKit turns into the input events a keyboard
// and a mouse give; the clipboard is the display's, shared by all windows.
//
// What WebDriver cannot do, a page here does not offer: scripts run before
// the page's own (puppeteer's evaluateOnNewDocument), emulated touch and
// pixel density, JavaScript switched off, and the page's console (no
// events: WebKitWebDriver has no log to read it from, and MiniBrowser
// writes none of it for the views that automation opens).

import { spawn } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// Keys by the names puppeteer gives them, as WebDriver codes them.
const KEYS = {
  Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Enter: '\uE007', Backspace: '\uE003', Tab: '\uE004',
  Escape: '\uE00C', ArrowLeft: '\uE012', ArrowRight: '\uE014', ArrowUp: '\uE013', ArrowDown: '\uE015',
  Home: '\uE011', End: '\uE010', Backslash: '\\',
};
const keyValue = (name) => KEYS[name] ?? (/^Key[A-Z]$/.test(name) ? name.slice(3).toLowerCase() : name);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Starts a process and resolves once `ready(stdout)` holds for what it has
// written to its stdout (without `ready`, once it has started); `output`
// keeps that and its stderr.
function start(program, args, env, ready) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    started.add(child);
    child.stdoutText = '';
    child.output = '';
    child.stdout.on('data', (chunk) => {
      child.stdoutText += chunk.toString('utf8');
      child.output += chunk.toString('utf8');
      if (ready?.(child.stdoutText)) {
        resolve(child);
      }
    });
    child.stderr.on('data', (chunk) => {
      child.output += chunk.toString('utf8');
    });
    if (ready === undefined) {
      child.on('spawn', () => resolve(child));
    }
    child.on('error', reject);
    child.on('exit', (status) => reject(new Error(`${program} ended (${status}): ${child.output}`)));
  });
}

// The processes started here end with this one, however it ends.
const started = new Set();
process.on('exit', () => started.forEach((child) => child.kill()));
const stop = (child) => {
  child.kill();
  started.delete(child);
};

export class WebKitBrowser {
  // `driver` is WebKitWebDriver, `binary` MiniBrowser, `xvfb` Xvfb; `env`
  // the environment they run in (its font configuration, its home).
  static async launch({ driver, binary, xvfb, env }) {
    const display = await start(xvfb, ['-displayfd', '1', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
      env, (output) => /^[0-9]+\n/.test(output));
    const port = await freePort();
    const withDisplay = { ...env, DISPLAY: `:${display.stdoutText.trim()}` };
    const webDriver = await start(driver, [`--port=${port}`, '--host=127.0.0.1'], withDisplay);
    // It says nothing when it listens: ask for its status until it answers.
    const url = `http://127.0.0.1:${port}`;
    for (let tries = 0; ; tries += 1) {
      try {
        if ((await fetch(`${url}/status`)).ok) {
          break;
        }
      } catch (error) {
        if (tries > 100) {
          throw error;
        }
      }
      await sleep(100);
    }
    return new WebKitBrowser(url, binary, [display, webDriver]);
  }

  constructor(url, binary, processes) {
    this.url = url;
    this.binary = binary;
    this.processes = processes;
  }

  // WebKitWebDriver holds one session at a time: a context left open (by
  // a test that failed) is closed first. With `pageLoadStrategy` 'none'
  // (WebDriver's), goto returns as soon as the navigation has started
  // rather than once the page has loaded.
  async createBrowserContext({ pageLoadStrategy = 'normal' } = {}) {
    await this.context?.close().catch(() => {});
    const { sessionId } = await call(this.url, 'POST', '/session', { capabilities: { alwaysMatch: {
      pageLoadStrategy,
      'webkitgtk:browserOptions': { binary: this.binary, args: ['--automation'] },
    } } });
    this.context = new WebKitContext(this, `${this.url}/session/${sessionId}`);
    return this.context;
  }

  async close() {
    this.processes.reverse().forEach(stop);
  }
}

async function call(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method, headers: { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const { value } = await response.json();
  if (value?.error) {
    throw new Error(`WebDriver ${method} ${path}: ${value.error}: ${value.message}`);
  }
  return value;
}

class WebKitContext {
  constructor(browser, session) {
    this.browser = browser;
    this.session = session;
    this.pages = [];
    this.front = null;
  }

  call(method, path, body) {
    return call(this.session, method, path, body);
  }

  async newPage() {
    const handle = this.pages.length === 0
      ? await this.call('GET', '/window')
      : (await this.call('POST', '/window/new', { type: 'window' })).handle;
    const page = new WebKitPage(this, handle);
    this.pages.push(page);
    await page.toFront();
    return page;
  }

  async close() {
    if (this.browser.context === this) {
      this.browser.context = null;
    }
    await this.call('DELETE', '');
  }
}

// Turns a function and its arguments into a script for WebDriver: element
// handles travel as WebDriver's element references, and the result (or a
// promise's) comes back through the callback.
function script(fn, args) {
  return {
    script: `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`,
    args: args.map((arg) => (arg instanceof WebKitElement ? { [ELEMENT]: arg.id } : arg)),
  };
}

class WebKitPage {
  constructor(context, handle) {
    this.context = context;
    this.handle = handle;
    this.keyboard = new Keyboard(this);
    this.mouse = new Mouse(this);
  }

  browserContext() {
    return this.context;
  }

  async toFront() {
    if (this.context.front !== this) {
      await this.context.call('POST', '/window', { handle: this.handle });
      this.context.front = this;
      if (this.framed) {
        await this.enterFrame();
      }
    }
  }

  // Commands go on to the page in the frame (a window's top is current
  // after it is brought to the front or navigates).
  async enterFrame() {
    const [frame] = await this.context.call('POST', '/elements', { using: 'css selector', value: 'iframe' });
    await this.context.call('POST', '/frame', { id: frame });
  }

  async call(method, path, body) {
    await this.toFront();
    return this.context.call(method, path, body);
  }

  // A viewport narrower than MiniBrowser's window can be (its toolbar sets
  // its least width) is a frame of that size at the top left of an empty
  // page, which the page in it sees as its window. The empty page is of
  // the page's own origin (a page that is not there), as WebKit lets no
  // page of another origin give the focus to an element in a frame.
  async goto(url) {
    if (this.frameSize === undefined) {
      await this.call('POST', '/url', { url });
      return;
    }
    await this.call('POST', '/url', { url: new URL('/absval-no-such-page', url).href });
    this.framed = false;
    await this.evaluate(({ width, height }, src) => new Promise((resolve) => {
      document.body.style.margin = '0';
      const frame = document.createElement('iframe');
      frame.style.cssText = `border: 0; display: block; width: ${width}px; height: ${height}px`;
      frame.addEventListener('load', resolve, { once: true });
      frame.src = src;
      document.body.append(frame);
      // The keys go to the frame from the start, as they go to a window.
      frame.focus();
    }), this.frameSize, url);
    await this.enterFrame();
    this.framed = true;
  }

  async setContent(html) {
    await this.goto(`data:text/html;charset=utf-8,${encodeURIComponent(html)}`);
  }

  async evaluate(fn, ...args) {
    const result = await this.call('POST', '/execute/async', script(fn, args));
    if (result?.error !== undefined) {
      throw new Error(`in the page: ${result.error}`);
    }
    return result?.value;
  }

  $eval(selector, fn, ...args) {
    return this.evaluate(`(selector, ...rest) => (${fn})(document.querySelector(selector), ...rest)`, selector, ...args);
  }

  $$eval(selector, fn, ...args) {
    return this.evaluate(`(selector, ...rest) => (${fn})([...document.querySelectorAll(selector)], ...rest)`, selector, ...args);
  }

  async $$(selector) {
    const found = await this.call('POST', '/elements', { using: 'css selector', value: selector });
    return found.map((reference) => new WebKitElement(this, reference[ELEMENT]));
  }

  // A CSS selector, or puppeteer's "aria/NAME[role="ROLE"]": the element
  // with that role whose accessible name (as WebKit computes it) is NAME.
  async $(selector) {
    const aria = selector.match(/^aria\/(.*)\[role="(.*)"\]$/);
    if (aria === null) {
      return (await this.$$(selector))[0] ?? null;
    }
    for (const element of await this.$$(`[role="${aria[2]}"]`)) {
      if (await this.call('GET', `/element/${element.id}/computedlabel`) === aria[1]) {
        return element;
      }
    }
    return null;
  }

  async waitForFunction(fn, { timeout = 30_000 } = {}, ...args) {
    const deadline = Date.now() + timeout;
    while (!await this.evaluate(fn, ...args)) {
      if (Date.now() > deadline) {
        throw new Error(`waited ${timeout} ms in vain for ${fn}`);
      }
      await sleep(50);
    }
  }

  waitForSelector(selector, { timeout = 30_000 } = {}) {
    return this.waitForFunction((wanted) => document.querySelector(wanted) !== null, { timeout }, selector);
  }

  async focus(selector) {
    await this.$eval(selector, (element) => element.focus());
  }

  async click(selector, options) {
    const element = await this.$(selector);
    const box = await element.boundingBox();
    await this.mouse.click(box.x + box.width / 2, box.y + box.height / 2, options);
  }

  // The viewport's size: the window is sized so that its inside is.
  async setViewport({ width, height }) {
    let inside;
    for (let tries = 0; tries < 3; tries += 1) {
      inside = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
      if (inside[0] === width && inside[1] === height) {
        this.frameSize = undefined;
        return;
      }
      const rect = await this.call('GET', '/window/rect');
      await this.call('POST', '/window/rect', { width: rect.width + width - inside[0], height: rect.height + height - inside[1] });
    }
    if (inside[0] < width || inside[1] < height) {
      throw new Error(`the viewport is ${inside.join('x')}, not ${width}x${height}`);
    }
    this.frameSize = { width, height };
  }

  async screenshot({ path }) {
    await writeFile(path, Buffer.from(await this.call('GET', '/screenshot'), 'base64'));
  }

  actions(actions) {
    return this.call('POST', '/actions', { actions });
  }
}

class WebKitElement {
  constructor(page, id) {
    this.page = page;
    this.id = id;
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, this, ...args);
  }

  boundingBox() {
    return this.evaluate((element) => {
      const { x, y, width, height } = element.getBoundingClientRect();
      return { x, y, width, height };
    });
  }
}

class Keyboard {
  constructor(page) {
    this.page = page;
  }

  keys(actions) {
    return this.page.actions([{ type: 'key', id: 'keyboard', actions }]);
  }

  down(name) {
    return this.keys([{ type: 'keyDown', value: keyValue(name) }]);
  }

  up(name) {
    return this.keys([{ type: 'keyUp', value: keyValue(name) }]);
  }

  press(name) {
    const value = keyValue(name);
    return this.keys([{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  }

  type(text) {
    return this.keys([...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]));
  }
}

class Mouse {
  constructor(page) {
    this.page = page;
    this.x = 0;
    this.y = 0;
  }

  pointer(actions) {
    return this.page.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
  }

  move(x, y) {
    [this.x, this.y] = [Math.round(x), Math.round(y)];
    return this.pointer([{ type: 'pointerMove', x: this.x, y: this.y, origin: 'viewport' }]);
  }

  async click(x, y, { count = 1 } = {}) {
    [this.x, this.y] = [Math.round(x), Math.round(y)];
    const presses = Array.from({ length: count }, () => [
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]).flat();
    await this.pointer([{ type: 'pointerMove', x: this.x, y: this.y, origin: 'viewport' }, ...presses]);
  }

  wheel({ deltaX = 0, deltaY = 0 }) {
    return this.page.actions([{ type: 'wheel', id: 'wheel', actions: [
      { type: 'scroll', x: this.x, y: this.y, deltaX, deltaY, origin: 'viewport' }] }]);
  }
}
