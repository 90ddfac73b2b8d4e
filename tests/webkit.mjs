// SPDX-License-Identifier: MIT
//
// WebKit for the browser tests: WebKitGTK's MiniBrowser, driven through its
// WebDriver (WebKitWebDriver) by the Selenium project's bindings
// (selenium-webdriver), behind the part of puppeteer's Browser,
// BrowserContext, Page and ElementHandle that the tests and the web bench
// use, so that the same tests run in it. MiniBrowser needs an X display:
// the tests that use it run under xvfb-run, which sets DISPLAY.
//
// A browser context is a WebDriver session (a MiniBrowser of its own); each
// page in it is a window of that session, and the page acted on is brought
// to the front first, as a person would. Keys and the mouse go through
// WebDriver's actions, which WebKit turns into the input events a keyboard
// and a mouse give; the clipboard is the display's, shared by all windows.
//
// What WebDriver cannot do, a page here does not offer: scripts run before
// the page's own (puppeteer's evaluateOnNewDocument), emulated touch and
// pixel density, JavaScript switched off in a page (MiniBrowser's
// setting, given at its start, switches it off in all), and the page's console
// (WebKitWebDriver keeps no log of it).

import { execFile } from 'node:child_process';
import { Agent } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import process from 'node:process';
import { readFile, writeFile } from 'node:fs/promises';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

const run = promisify(execFile);

// How long WebKitWebDriver may take to start on a busy machine.
const DRIVER_MS = 60_000;
// WebKitWebDriver starts a session's MiniBrowser and tries to reach it
// every 100 ms for as long as it runs; a browser that ends first is never
// answered. So a session is waited for while its browser runs, however
// slowly a busy machine starts it, up to SESSION_MS (within the time a
// test gives a page to open), and given up at once when the browser ends.
const SESSION_MS = 90_000;
// A browser that has not answered, and whose processes (it and those it
// started) have taken no CPU time for STUCK_MS, is stuck rather than slow:
// one answers after some 0.17 s of its own (0.3 s after its start here, on
// one core), and a starting browser on a busy machine still gets the CPU
// now and then. The stuck ones seen had taken none at all, or 0.14 s and
// then waited in poll, for 90 s, or had never been seen running. One way
// to get stuck is known: WebKitWebDriver picks the port of the browser's
// inspector server by binding port 0 and closing it again, and when
// another program takes that port before the browser listens on it, the
// browser says "Failed to start remote inspector server", takes no more
// CPU time and waits, and its driver tries to reach it for as long as it
// runs. The driver started in its place picks another port. Found at
// STUCK_MS, a stuck browser and the one started in its place fit in a
// test's bound.
const STUCK_MS = 20_000;
const POLL_MS = 500;
// How long a WebDriver command may go unanswered, as puppeteer's
// protocolTimeout bounds a command of the other browsers (its default): a
// WebKit that stops answering fails the command that waited, named, and is
// asked nothing more, rather than holding its test until CTest ends it
// with nothing said. It is longer than SESSION_MS, which a session's first
// command may take.
const COMMAND_MS = 180_000;
// How long a page may take to follow its window's new size before the
// window's size is read again.
const RESIZE_MS = 10_000;

// A WebDriver command that went unanswered for COMMAND_MS.
export class Unanswered extends Error {}

// selenium-webdriver's HTTP client, with each request bounded by
// COMMAND_MS: a request given up is ended with its connection.
class BoundedClient {
  constructor(http, url) {
    this.agent = new Agent();
    this.client = new http.HttpClient(url, this.agent);
  }

  async send(request) {
    let timer;
    const unanswered = new Promise((_, reject) => {
      timer = setTimeout(() => {
        this.agent.destroy();
        reject(new Unanswered(`WebKit's WebDriver did not answer ${request.method} ${request.path} within ${COMMAND_MS / 1000} s`));
      }, COMMAND_MS);
    });
    try {
      return await Promise.race([this.client.send(request), unanswered]);
    } finally {
      clearTimeout(timer);
    }
  }
}

// The processes of the name `name` that the process `parent` started
// (pgrep, of procps; a name as the kernel keeps it, its first 15 bytes).
async function childrenNamed(parent, name) {
  const { stdout } = await run('pgrep', ['-P', String(parent), '-x', name.slice(0, 15)]).catch(() => ({ stdout: '' }));
  return stdout.split('\n').filter(Boolean);
}

// The processes that the processes `pids` started, and theirs, as pgrep
// gives them.
async function descendantsOf(pids) {
  const children = (await Promise.all(pids.map((pid) => run('pgrep', ['-P', String(pid)])
    .then(({ stdout }) => stdout.split('\n').filter(Boolean), () => [])))).flat();
  return children.length === 0 ? [] : [...children, ...await descendantsOf(children)];
}

// The CPU time, in seconds, that the processes `pids` (as pgrep gives
// them) have taken, from /proc.
async function cpuSeconds(pids) {
  const ticks = await Promise.all(pids.map((pid) => readFile(`/proc/${pid}/stat`, 'utf8')
    .then((stat) => stat.slice(stat.lastIndexOf(')') + 2).split(' '))
    .then((fields) => Number(fields[11]) + Number(fields[12]), () => 0)));
  return ticks.reduce((sum, tick) => sum + tick, 0) / CLOCK_TICKS;
}
// The state of each of the processes `pids`, as /proc tells it (R runs, S
// sleeps, D waits on a device) and where in the kernel it waits (its
// wchan), for what a stuck browser says of itself.
async function statesOf(pids) {
  const states = await Promise.all(pids.map(async (pid) => {
    const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => ') ?');
    const wchan = await readFile(`/proc/${pid}/wchan`, 'utf8').catch(() => '?');
    return `${pid} ${stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0]} in ${wchan || '-'}`;
  }));
  return states.join(', ') || 'none';
}
// The kernel's clock ticks a second, in which /proc counts CPU time
// (getconf CLK_TCK: 100 on Linux).
const CLOCK_TICKS = 100;

// Sends `signal` to those of the processes `pids` (as pgrep gives them)
// that are not gone already.
function kill(pids, signal) {
  for (const pid of pids) {
    try {
      process.kill(Number(pid), signal);
    } catch {
      // gone already
    }
  }
}

// Starts WebKitWebDriver (`driver`) for MiniBrowser (`binary`, given `args`
// besides its own), with the environment `env`; selenium-webdriver comes
// from `nodeModules`. Like puppeteer's launch, it returns once the browser
// answers: a first session is opened and closed.
export async function launchWebKit({ nodeModules, driver, binary, env, args = [] }) {
  if (!env.DISPLAY) {
    throw new Error('WebKit needs an X display: run the test under xvfb-run -a');
  }
  const load = createRequire(path.join(path.resolve(nodeModules), 'noop.js'));
  const browser = new WebKitBrowser({ selenium: load('selenium-webdriver'), http: load('selenium-webdriver/http'),
    binary, args, startDriver: () => startDriver(load, driver, env) });
  await browser.restartDriver();
  process.on('exit', () => browser.service.kill());
  try {
    await (await browser.createBrowserContext()).close();
  } catch (error) {
    await browser.service.kill();
    throw error;
  }
  return browser;
}

// Starts WebKitWebDriver (`driver`) on a free port of 127.0.0.1, with the
// environment `env`: its service (selenium-webdriver's, from `load`), its
// URL and its process.
async function startDriver(load, driver, env) {
  const { DriverService } = load('selenium-webdriver/remote');
  const { findFreePort } = load('selenium-webdriver/net/portprober');
  const port = await findFreePort();
  const service = new DriverService(driver, { port, args: [`--port=${port}`, '--host=127.0.0.1'], env, loopback: true });
  const url = await service.start(DRIVER_MS);
  const [driverPid] = await childrenNamed(process.pid, path.basename(driver));
  if (driverPid === undefined) {
    await service.kill();
    throw new Error(`WebKit's WebDriver (${driver}) is not among this process's children`);
  }
  return { service, url, driverPid };
}

class WebKitBrowser {
  constructor({ selenium, http, binary, args, startDriver }) {
    Object.assign(this, { selenium, http, binary, args, startDriver });
    this.context = null;
  }

  // Starts the driver, in place of the one before it, if any.
  async restartDriver() {
    await this.service?.kill();
    Object.assign(this, await this.startDriver());
  }

  // WebKitWebDriver holds one session at a time: a context left open (by a
  // test that failed) is closed first. With `pageLoadStrategy` 'none'
  // (WebDriver's; the web bench's), goto returns as soon as the navigation
  // has started rather than once the page has loaded.
  //
  // A stuck browser (STUCK_MS; a busy two-core machine left one so, now
  // and then, at its start) is ended, and one more is started, once, by a
  // driver of its own: the driver went on waiting for the one ended.
  async createBrowserContext({ pageLoadStrategy = 'normal' } = {}, tries = 2) {
    await this.context?.close().catch(() => {});
    const { WebDriver, Capabilities } = this.selenium;
    const driver = WebDriver.createSession(new this.http.Executor(new BoundedClient(this.http, this.url)),
      new Capabilities({ pageLoadStrategy, 'webkitgtk:browserOptions': { binary: this.binary, args: ['--automation', ...this.args] } }));
    const session = driver.getSession();
    const settled = session.then(() => true, () => true);
    const started = Date.now();
    let ran = null;  // when the browser was first seen running
    let [cpu, progressed] = [0, null];  // its processes' CPU time, and when it last grew
    while (!await Promise.race([settled, sleep(POLL_MS, false)])) {
      const running = await childrenNamed(this.driverPid, path.basename(this.binary));
      const ended = ran !== null && running.length === 0;
      ran ??= running.length > 0 ? Date.now() : null;
      const now = await cpuSeconds([...running, ...await descendantsOf(running)]);
      if (now > cpu) {
        [cpu, progressed] = [now, Date.now()];
      }
      // (the last try waits for a slow browser, however little it ran)
      // (nor one that the driver never had running)
      const stuck = tries > 1 && !ended && Date.now() > (progressed ?? ran ?? started) + STUCK_MS;
      if (ended || stuck || Date.now() > started + SESSION_MS) {
        const states = await statesOf(running);
        // (with what it started, which holds its connection to the driver)
        kill([...running, ...await descendantsOf(running)], 'SIGKILL');
        const why = ended ? 'ended before it answered its WebDriver'
          : `did not answer its WebDriver within ${Math.round((Date.now() - started) / 1000)} s, having run`
            + ` ${cpu.toFixed(2)} s on the CPU with what it started (its state: ${states})`;
        if (stuck && tries > 1) {
          process.stderr.write(`webkit.mjs: WebKit's browser ${why}: it is stuck, and is started once more\n`);
          await this.restartDriver();
          return this.createBrowserContext({ pageLoadStrategy }, tries - 1);
        }
        throw new Error(`WebKit's browser (${this.binary}) ${why}`);
      }
    }
    await session;
    this.context = new WebKitContext(this, driver);
    return this.context;
  }

  // A browser left after its driver's quit stopped answering it: it is
  // ended here, as once the driver has gone it is no one's.
  async close() {
    await this.context?.close().catch(() => {});
    kill(await childrenNamed(this.driverPid, path.basename(this.binary)), 'SIGKILL');
    await this.service.kill();
  }
}

class WebKitContext {
  constructor(browser, driver) {
    this.browser = browser;
    this.driver = driver;
    this.pages = [];
    this.front = null;
  }

  async newPage() {
    if (this.pages.length > 0) {
      await this.driver.switchTo().newWindow('window');
    }
    const page = new WebKitPage(this, await this.driver.getWindowHandle());
    this.pages.push(page);
    this.front = page;
    return page;
  }

  async close() {
    if (this.browser.context === this) {
      this.browser.context = null;
    }
    await this.driver.quit();
  }
}

// Keys by the names puppeteer gives them, as selenium-webdriver names them.
const KEY_NAMES = {
  Control: 'CONTROL', Shift: 'SHIFT', Alt: 'ALT', Enter: 'ENTER', Backspace: 'BACK_SPACE', Tab: 'TAB',
  Escape: 'ESCAPE', ArrowLeft: 'ARROW_LEFT', ArrowRight: 'ARROW_RIGHT', ArrowUp: 'ARROW_UP', ArrowDown: 'ARROW_DOWN',
  Home: 'HOME', End: 'END', PageUp: 'PAGE_UP', PageDown: 'PAGE_DOWN',
};

class WebKitPage {
  constructor(context, handle) {
    this.context = context;
    this.driver = context.driver;
    this.handle = handle;
    this.framed = false;
    this.keyboard = new Keyboard(this);
    this.mouse = new Mouse(this);
  }

  browserContext() {
    return this.context;
  }

  async toFront() {
    if (this.context.front !== this) {
      await this.driver.switchTo().window(this.handle);
      this.context.front = this;
      if (this.framed) {
        await this.enterFrame();
      }
    }
  }

  // Commands go on to the page in the frame (a window's top is current
  // after it is brought to the front or navigates).
  async enterFrame() {
    const { By } = this.context.browser.selenium;
    await this.driver.switchTo().frame(await this.driver.findElement(By.css('iframe')));
  }

  key(name) {
    if (KEY_NAMES[name]) {
      return this.context.browser.selenium.Key[KEY_NAMES[name]];
    }
    return name === 'Backslash' ? '\\' : /^Key[A-Z]$/.test(name) ? name.slice(3).toLowerCase() : name;
  }

  // A sequence of WebDriver actions, made by `build` on selenium's builder.
  async act(build) {
    await this.toFront();
    await build(this.driver.actions()).perform();
  }

  // A viewport narrower than MiniBrowser's window can be (its toolbar sets
  // its least width) is a frame of that size at the top left of an empty
  // page, which the page in it sees as its window. The empty page is of
  // the page's own origin (a page that is not there), as WebKit lets no
  // page of another origin give the focus to an element in a frame.
  async goto(url) {
    await this.toFront();
    if (this.frameSize === undefined) {
      await this.driver.get(url);
      return;
    }
    await this.driver.get(new URL('/absval-no-such-page', url).href);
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

  setContent(html) {
    return this.goto(`data:text/html;charset=utf-8,${encodeURIComponent(html)}`);
  }

  // Runs the function `fn` in the page with `args` (element handles among
  // them) and resolves with its result, awaited there. A string is a script,
  // run at the page's top level; it resolves with nothing.
  async evaluate(fn, ...args) {
    if (typeof fn === 'string') {
      await this.toFront();
      await this.driver.executeScript(fn);
      return undefined;
    }
    return this.call(String(fn), args);
  }

  // evaluate, for the source of a function.
  async call(source, args) {
    await this.toFront();
    const result = await this.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${source}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value }), (error) => done({ error: \`\${error} \${error?.stack ?? ''}\` }));`,
    ...args.map((arg) => (arg instanceof WebKitElement ? arg.element : arg)));
    if (result?.error !== undefined) {
      throw new Error(`in the page: ${result.error}`);
    }
    return result?.value;
  }

  $eval(selector, fn, ...args) {
    return this.call(`(selector, ...rest) => (${fn})(document.querySelector(selector), ...rest)`, [selector, ...args]);
  }

  $$eval(selector, fn, ...args) {
    return this.call(`(selector, ...rest) => (${fn})([...document.querySelectorAll(selector)], ...rest)`, [selector, ...args]);
  }

  async $$(selector) {
    await this.toFront();
    const found = await this.driver.findElements(this.context.browser.selenium.By.css(selector));
    return found.map((element) => new WebKitElement(this, element));
  }

  // A CSS selector, or puppeteer's "aria/NAME[role="ROLE"]": the element
  // with that role whose accessible name (as WebKit computes it) is NAME.
  async $(selector) {
    const aria = selector.match(/^aria\/(.*)\[role="(.*)"\]$/);
    if (aria === null) {
      return (await this.$$(selector))[0] ?? null;
    }
    for (const element of await this.$$(`[role="${aria[2]}"]`)) {
      if (await element.element.getAccessibleName() === aria[1]) {
        return element;
      }
    }
    return null;
  }

  waitForFunction(fn, { timeout = 30_000 } = {}, ...args) {
    return this.driver.wait(() => this.evaluate(fn, ...args), timeout, `waited ${timeout} ms in vain for ${fn}`, 50);
  }

  waitForSelector(selector, { timeout = 30_000 } = {}) {
    return this.waitForFunction((wanted) => document.querySelector(wanted) !== null, { timeout }, selector);
  }

  focus(selector) {
    return this.$eval(selector, (element) => element.focus());
  }

  async click(selector) {
    const box = await (await this.$(selector)).boundingBox();
    await this.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }

  // The viewport's size: the window is sized so that its inside is. The
  // window takes the size it can (MiniBrowser's toolbar sets its least
  // width), and the page's inside follows it in its own time, later on a
  // busy machine: the size the window took is read back, and the page's
  // inside waited for until it is that window's.
  async setViewport({ width, height }) {
    const window = this.driver.manage().window();
    const insideNow = () => this.evaluate(() => [window.innerWidth, window.innerHeight]);
    let inside = await insideNow();
    let rect = await window.getRect();
    for (let tries = 0; tries < 3 && (inside[0] !== width || inside[1] !== height); tries += 1) {
      const frame = [rect.width - inside[0], rect.height - inside[1]];
      await window.setRect({ width: width + frame[0], height: height + frame[1] });
      rect = await window.getRect();
      const taken = [rect.width - frame[0], rect.height - frame[1]];
      try {
        await this.driver.wait(async () => {
          inside = await insideNow();
          return inside[0] === taken[0] && inside[1] === taken[1];
        }, RESIZE_MS, '', 50);
      } catch (error) {
        if (error?.name !== 'TimeoutError') {
          throw error;
        }
        // The window's own size changed meanwhile: it is read again.
        rect = await window.getRect();
      }
    }
    if (inside[0] === width && inside[1] === height) {
      this.frameSize = undefined;
      return;
    }
    if (inside[0] < width || inside[1] < height) {
      throw new Error(`the viewport is ${inside.join('x')}, not ${width}x${height}`);
    }
    this.frameSize = { width, height };
  }

  // A screenshot of the viewport (a framed page's frame is at its top
  // left), cut to `clip` in the page itself; a clip outside it is refused.
  // Written to `path`, where given.
  async screenshot({ path: file, clip }) {
    await this.toFront();
    let base64 = await this.driver.takeScreenshot();
    if (clip !== undefined) {
      base64 = await this.call(String(async (whole, { x, y, width, height }) => {
        const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(whole), (c) => c.charCodeAt(0))]));
        if (x < 0 || y < 0 || x + width > bitmap.width || y + height > bitmap.height) {
          throw new Error(`the clip ${JSON.stringify({ x, y, width, height })} is not within the screenshot,`
            + ` ${bitmap.width}x${bitmap.height}`);
        }
        const canvas = document.createElement('canvas');
        [canvas.width, canvas.height] = [width, height];
        canvas.getContext('2d').drawImage(bitmap, x, y, width, height, 0, 0, width, height);
        return canvas.toDataURL('image/png').replace(/^data:image\/png;base64,/, '');
      }), [base64, clip]);
    }
    const png = Buffer.from(base64, 'base64');
    if (file !== undefined) {
      await writeFile(file, png);
    }
    return png;
  }
}

class WebKitElement {
  constructor(page, element) {
    this.page = page;
    this.element = element;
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

  down(name) {
    return this.page.act((actions) => actions.keyDown(this.page.key(name)));
  }

  up(name) {
    return this.page.act((actions) => actions.keyUp(this.page.key(name)));
  }

  press(name) {
    const key = this.page.key(name);
    return this.page.act((actions) => actions.keyDown(key).keyUp(key));
  }

  type(text) {
    return this.page.act((actions) => [...text].reduce((chain, key) => chain.keyDown(key).keyUp(key), actions));
  }
}

class Mouse {
  constructor(page) {
    this.page = page;
    this.x = 0;
    this.y = 0;
  }

  at(x, y) {
    [this.x, this.y] = [Math.round(x), Math.round(y)];
    return { x: this.x, y: this.y, duration: 0 };
  }

  move(x, y, { steps = 1 } = {}) {
    const [fromX, fromY] = [this.x, this.y];
    return this.page.act((actions) => Array.from({ length: steps }, (_, step) => (step + 1) / steps)
      .reduce((chain, part) => chain.move(this.at(fromX + (x - fromX) * part, fromY + (y - fromY) * part)), actions));
  }

  down() {
    return this.page.act((actions) => actions.press());
  }

  up() {
    return this.page.act((actions) => actions.release());
  }

  click(x, y) {
    return this.page.act((actions) => actions.move(this.at(x, y)).press().release());
  }
}
