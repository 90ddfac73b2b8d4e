// SPDX-License-Identifier: MIT
//
// The page's own modules under node, without a browser: the tty (tty.js)
// with its line editor (line-editor.js), from keys to the bytes a read gets
// and to what the screen is sent; the WASI host's descriptors
// (wasi-host.js); and absval.wasm run on them as the page runs it
// (program.js), against the native program on a real terminal
// (pty_keys.py). A node:test test:
//
//   node web_modules.mjs --facts FACTS.json --wasm absval.wasm
//        --node-modules DIR --native PROGRAM --pty-keys pty_keys.py
//        --python PYTHON [--seed N --path P]
//
// Besides its own tables, it types the browser suite's table of keys
// (key_table.mjs) and generated key sequences (key_arbitraries.mjs) by the
// thousand. Here there is no clock: each key is given to the tty once the
// program has done what the key before made it do (node's next turn, after
// every promise of the run has settled), and at the terminal each key waits
// for the same (pty_keys.py --timed, with no pause). The sequences go in
// SHARDS runs of fast-check side by side, each from a seed of its own, so
// that the terminals' waits overlap; a difference is shrunk to its
// shortest sequence, and the report gives that shard's seed and path,
// which --seed and --path replay.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, it } from 'node:test';
import { Program } from '../web/program.js';
import { Tty } from '../web/tty.js';
import { WASI, WasiHost } from '../web/wasi-host.js';
import { described, keySequences } from './key_arbitraries.mjs';
import { keyRows } from './key_table.mjs';
import { suite } from './suite.mjs';
import { bytesOf, nativeTerminal, onTerminal, textsOf } from './terminal_keys.mjs';

const { args, facts } = suite('web_modules.mjs', {
  needs: ['facts', 'wasm', 'node-modules', 'native', 'pty-keys', 'python'], takes: ['seed', 'path'],
});
const texts = textsOf(facts);
const { numbersIn } = texts;
const terminal = nativeTerminal(args, facts);
const fc = createRequire(path.join(path.resolve(args['node-modules']), 'noop.js'))('fast-check');
const program = new Program(new WebAssembly.Module(readFileSync(args.wasm)));

const SEED = 52;
const SHARDS = 16;
const SEQUENCES = 125;  // per shard

// ---- The tty, with what it sends the screen kept

// The screen as the tty tells it what to show: what stays on it (the
// program's output, and each line once it is done with) and, after that,
// the line being edited and what an input method composes; line ends as a
// program writes them.
class ScreenLog {
  constructor() {
    this.kept = '';
    this.line = '';
    this.preedit = '';
  }

  showLine(line) {
    this.line = line;
  }

  showPreedit(preedit) {
    this.preedit = preedit;
  }

  commitLine(line, end) {
    this.kept += line + end;
    this.line = '';
  }

  output(text) {
    this.kept += text;
  }

  get text() {
    return (this.kept + this.line).replace(/\r\n/g, '\n');
  }
}

// A tty with its screen log, and the transcript's rows.
function newTty() {
  const screen = new ScreenLog();
  const rows = [];
  const tty = new Tty(screen, { record: (recorded) => rows.push(recorded) });
  return { tty, screen, rows };
}

// Everything the run has to do now is done: node's next turn comes after
// every promise settled.
const settled = () => new Promise((resolve) => setImmediate(resolve));
// What `promise` has resolved with by then, or 'still waiting'.
const byThen = (promise) => Promise.race([promise, settled().then(() => 'still waiting')]);

const utf8 = (text) => Buffer.from(text, 'utf8');
const euckr = (hex) => Buffer.from(hex.replace(/ /g, ''), 'hex');

// Reads at standard input, each into a buffer of `size` bytes, until a read
// finds nothing: what each got, as text.
function readsOf(stdin, size = 8192) {
  const got = [];
  for (;;) {
    const buffer = new Uint8Array(size);
    const length = stdin.read(buffer);
    if (length === null) {
      return got;
    }
    got.push(Buffer.from(buffer.subarray(0, length)).toString('utf8'));
  }
}

// ---- Keys to reads, and to the screen

// Keys as a terminal sends them, what the reads then get (a read each, into
// a buffer of 8 192 bytes unless the row says how many), and what the
// screen shows.
const LINE = 'x'.repeat(4095);
const KEYS_TO_READS = [
  // name                                               keys                          the reads get                  the screen shows
  ['Enter sends the line with a line feed',             '12\r',                       ['12\n'],                      '12\n'],
  ['Ctrl-J sends it too',                               '3\n',                        ['3\n'],                       '3\n'],
  ['Backspace erases a wide character whole',           '-1가\x7f\x7f4\r',            ['-4\n'],                      '-4\n'],
  ['Ctrl-U erases the line',                            '12\x153\r',                  ['3\n'],                       '3\n'],
  ['Ctrl-W erases blanks, then a word',                 'ab cd  \x17\r',              ['ab \n'],                     'ab \n'],
  ['Ctrl-W stops at a sign',                            '-8\x17\r',                   ['-\n'],                       '-\n'],
  ['Ctrl-W takes Korean as a word',                     '1 가나\x17\r',                ['1 \n'],                      '1 \n'],
  ['Ctrl-D mid-line sends the line so far',             '12\x04',                     ['12'],                        '12'],
  ['Ctrl-D at the start is an end of input',            '\x04',                       [''],                          ''],
  ['lines and ends of input wait in order',             '1\r2\r\x04',                 ['1\n', '2\n', ''],            '1\n2\n'],
  ['a read takes at most its buffer',                   '12345\r',                    ['12', '34', '5\n'],           '12345\n', 2],
  ['a read takes at most a line',                       '1\r2\r',                     ['1\n', '2\n'],                '1\n2\n'],
  ['a control character is echoed as ^X, Tab as itself', '\x01\t5\r',                 ['\x01\t5\n'],                 '^A\t5\n'],
  ['a C1 control is echoed as a replacement character', '\u0085x\r',                  ['\u0085x\n'],                 '\ufffdx\n'],
  ['Ctrl-R shows the line again',                       '12\x12',                     [],                            '12^R\n12'],
  ['Ctrl-S, Ctrl-Q and Ctrl-Z do nothing',              '1\x13\x11\x1a2\r',           ['12\n'],                      '12\n'],
  ['Ctrl-C drops the line and all that was sent',       '1\r2\x03',                   [],                            '1\n2^C\n'],
  ['Ctrl-\\ does too',                                  '1\r2\x1c',                   [],                            '1\n2^\\\n'],
  ['a line keeps 4 095 bytes and its line end',         `${LINE}yz\r`,                [`${LINE}\n`],                 `${LINE}yz\n`],
  ['a wide character that does not fit gives way',      `${LINE.slice(2)}가\r`,        [`${LINE.slice(2)}\n`],        `${LINE.slice(2)}가\n`],
  ['keys after the line is full replace its last place', `${LINE}ab\x7fc`,           [],                            `${LINE.slice(1)}c`],
];

describe('the tty: keys to reads, and to the screen', () => {
  for (const [name, keys, reads, shown, size] of KEYS_TO_READS) {
    it(name, () => {
      const { tty, screen } = newTty();
      const [stdin] = tty.open();
      tty.receive(keys);
      assert.deepEqual({ reads: readsOf(stdin, size), screen: screen.text }, { reads, screen: shown });
    });
  }

  it('keys sent one by one are the same as sent together', () => {
    const apart = newTty();
    const together = newTty();
    const stdins = [apart.tty.open()[0], together.tty.open()[0]];
    const keys = '-1가\x7f4\x17 3 \x1512\r9\x04';
    [...keys].forEach((key) => apart.tty.receive(key));
    together.tty.receive(keys);
    assert.deepEqual([readsOf(stdins[0]), apart.screen.text], [readsOf(stdins[1]), together.screen.text]);
  });

  it('an interrupt tells the run its exit status, before or while it waits', async () => {
    const { tty } = newTty();
    const [stdin] = tty.open();
    tty.receive('12\x03');
    const before = await byThen(stdin.wait());
    const [next] = newTty().tty.open();
    const waiting = next.wait();
    next.tty.receive('\x1c');
    assert.deepEqual({ before, while: await byThen(waiting) }, { before: 130, while: 131 });
  });

  it('a wait ends with null once a line is sent, not before', async () => {
    const { tty } = newTty();
    const [stdin] = tty.open();
    const waiting = stdin.wait();
    tty.receive('12');
    const typed = await byThen(waiting);
    tty.receive('\r');
    assert.deepEqual({ typed, sent: await byThen(waiting) }, { typed: 'still waiting', sent: null });
  });

  it('after hangup keys are left alone; the next run drops what was sent and starts after a blank line', () => {
    const { tty, screen } = newTty();
    const [, stdout] = tty.open();
    stdout.write(utf8('a'));
    tty.receive('1\r2');
    tty.hangup();
    tty.receive('3\r');
    const [stdin] = tty.open();
    tty.receive('4\r');
    assert.deepEqual({ reads: readsOf(stdin), screen: screen.text }, { reads: ['4\n'], screen: 'a1\n2\n\n4\n' });
  });

  it('tells when a line starts and stops being typed', () => {
    const { tty } = newTty();
    const told = [];
    tty.onTyping((typing) => told.push(typing));
    tty.open();
    tty.receive('1');
    tty.receive('2');
    tty.receive('\x15');
    tty.receive('3\r');
    assert.deepEqual(told, [true, false, true, false]);
  });
});

// ---- Output: the program's EUC-KR, decoded as it comes

const WRITES = [
  // name                                          writes (hex)                  the screen shows
  ['a character split across two writes shows once', ['c7', 'd1'],               '한'],
  ['a line feed is a line end',                      ['31 0a 32'],               '1\n2'],
  ['a character that never ends shows as a replacement character', ['31 c7'],   '1\ufffd'],
];

describe('the tty: output', () => {
  for (const [name, writes, shown] of WRITES) {
    it(name, () => {
      const { tty, screen } = newTty();
      const [, stdout] = tty.open();
      for (const hex of writes) {
        assert.equal(stdout.write(euckr(hex)), euckr(hex).length);
      }
      stdout.close();
      assert.equal(screen.text, shown);
    });
  }

  it('the screen is sent CR LF, and the transcript rows', () => {
    const { tty, screen, rows } = newTty();
    const [, stdout] = tty.open();
    stdout.write(euckr('31 0a 32'));
    assert.deepEqual({ sent: screen.kept, rows }, { sent: '1\r\n2', rows: [['1', '2']] });
  });
});

// ---- The tty as an xterm.js add-on

// A terminal as the tty's activate() finds it: its data event and its
// element, whose text area is the element itself here.
function fakeTerminal() {
  const listeners = new Set();
  const element = new EventTarget();
  element.value = '';
  return {
    element,
    textarea: element,
    onData: (listener) => {
      listeners.add(listener);
      return { dispose: () => listeners.delete(listener) };
    },
    data: (keys) => listeners.forEach((listener) => listener(keys)),
  };
}

describe('the tty as an add-on', () => {
  it('takes the terminal\'s data and its text area\'s composition once activated, and gives both back on dispose', () => {
    const { tty, screen } = newTty();
    const [stdin] = tty.open();
    const terminal = fakeTerminal();
    const compose = (text) => {
      terminal.element.dispatchEvent(new Event('compositionstart'));
      terminal.element.value = text;
      terminal.element.dispatchEvent(new Event('input'));
    };
    tty.activate(terminal);
    terminal.data('1');
    compose('한');
    const composing = screen.preedit;
    terminal.element.dispatchEvent(new Event('compositionend'));
    terminal.data('\r');
    tty.dispose();
    terminal.data('2\r');
    compose('글');
    assert.deepEqual({ composing, reads: readsOf(stdin), preedit: screen.preedit }, { composing: '한', reads: ['1한\n'], preedit: '' });
  });
});

// The text area's events as engines send them when the focus leaves while
// 한 is composed, read off the browsers (seen with X key events through
// the input method, a click on another window or Alt+Tab): each an event's
// type, with the text area's value as the engine leaves it (where it
// changes it) and, for an input, its inputType; a keydown is one that the
// input method processes. Then the focus comes back and 5 and Enter are
// typed: the line read.
const LEAVING = [
  // name                                                    events                                             line
  ['Firefox with fcitx5: the composition ends with 한, then 한 is inserted once the focus has gone',
    [['compositionstart', ''], ['input', '한', 'insertCompositionText'], ['compositionend', '한'],
      ['input', '', 'insertCompositionText'], ['blur'], ['input', '한', 'insertText'], ['focus']],         '한5\n'],
  ['Firefox with fcitx5: the composition ends empty, then 한 is inserted once the focus has gone',
    [['compositionstart', ''], ['input', '한', 'insertCompositionText'], ['input', '', 'insertCompositionText'],
      ['compositionend', ''], ['blur'], ['input', '한', 'insertText'], ['focus']],                         '한5\n'],
  ['Firefox with fcitx5: the composition ends empty, then 한 is inserted before the blur',
    [['compositionstart', ''], ['input', '한', 'insertCompositionText'], ['input', '', 'insertCompositionText'],
      ['compositionend', ''], ['input', '', 'insertCompositionText'], ['input', '한', 'insertText'], ['blur'],
      ['focus']],                                                                                           '한5\n'],
  ['Firefox with ibus: the preedit is taken back, the composition ends empty, and no commit follows the blur',
    [['keydown'], ['compositionstart', ''], ['input', '한', 'insertCompositionText'],
      ['input', '', 'insertCompositionText'], ['compositionend', ''], ['input', '', 'insertCompositionText'],
      ['blur'], ['focus']],                                                                                 '한5\n'],
  ['WebKitGTK with ibus: the composition ends with 한, then 한 is inserted from it twice more, the second once the focus has gone',
    [['compositionstart', ''], ['input', '한', 'insertCompositionText'], ['keydown'], ['input', '', 'deleteCompositionText'],
      ['input', '한', 'insertFromComposition'], ['compositionend'], ['keydown'], ['input', '한', 'insertFromComposition'],
      ['compositionend'], ['blur'], ['keydown'], ['input', '한', 'insertFromComposition'], ['compositionend'], ['focus']],                                                                                           '한5\n'],
  ['Chromium: the blur comes while 한 is composed, then the composition ends empty',
    [['compositionstart', ''], ['input', '한', 'insertCompositionText'], ['blur'], ['compositionend', ''], ['focus']],
                                                                                                            '한5\n'],
  ['a preedit erased by its keys, then the focus leaves: nothing is committed',
    [['keydown'], ['compositionstart', ''], ['input', '한', 'insertCompositionText'], ['keydown'],
      ['input', '', 'insertCompositionText'], ['compositionend', ''], ['blur'], ['focus']],                 '5\n'],
];

describe('what is composed when the focus leaves goes on once, unless its keys erased it', () => {
  for (const [name, events, line] of LEAVING) {
    it(name, () => {
      const { tty } = newTty();
      const [stdin] = tty.open();
      const terminal = fakeTerminal();
      tty.activate(terminal);
      for (const [type, value, inputType] of events) {
        if (type === 'keydown') {
          tty.takesKey({ type, keyCode: 229, isComposing: false });
          continue;
        }
        if (value !== undefined) {
          terminal.element.value = value;
        }
        terminal.element.dispatchEvent(Object.assign(new Event(type), inputType ? { inputType } : {}));
      }
      terminal.data('5\r');
      assert.deepEqual(readsOf(stdin), [line]);
    });
  }
});

// ---- The WASI host over the tty's descriptors

// A host over a new tty's descriptors, with one page of memory: `call(name,
// ...)` calls an import, `iovecs(lengths)` lays out buffers of those
// lengths (at 1024 on) and their iovec array (at 0), and `bytes(at,
// length)` and `word(at)` read the memory.
function newHost() {
  const { tty, screen } = newTty();
  const descriptors = tty.open();
  const host = new WasiHost(descriptors);
  const memory = new WebAssembly.Memory({ initial: 1 });
  host.bind(memory);
  const view = () => new DataView(memory.buffer);
  const iovecs = (lengths) => {
    let at = 1024;
    const buffers = lengths.map((length, i) => {
      view().setUint32(WASI.IOVEC_SIZE * i, at, true);
      view().setUint32(WASI.IOVEC_SIZE * i + 4, length, true);
      const buffer = { at, length };
      at += length;
      return buffer;
    });
    return { iovs: 0, count: lengths.length, buffers };
  };
  return {
    tty, screen, descriptors, iovecs,
    call: (name, ...words) => host.imports[name](...words),
    bytes: (at, length) => Buffer.from(new Uint8Array(memory.buffer, at, length)).toString('utf8'),
    put: (at, text) => new Uint8Array(memory.buffer).set(utf8(text), at),
    word: (at) => view().getUint32(at, true),
    exit: () => host.exit(),
  };
}

const NREAD = 512;  // where a call's count goes

const FD_READS = [
  // name                                                      keys       buffers   errno          bytes read   what the buffers hold
  ['a read fills its buffers in order, up to a line end',      '12345\r', [2, 4],   WASI.ESUCCESS, 6,           ['12', '345\n']],
  ['a read ends with its line, in the first buffer',           '1\r2\r',  [4, 4],   WASI.ESUCCESS, 2,           ['1\n', '']],
  ['a read passes over an empty buffer',                       '7\r',     [0, 4],   WASI.ESUCCESS, 2,           ['', '7\n']],
  ['a read that finds nothing in a later buffer ends there',   '12\x04',  [2, 2],   WASI.ESUCCESS, 2,           ['12', '']],
  ['an end of input is a read of 0 bytes',                     '\x04',    [4],      WASI.ESUCCESS, 0,           ['']],
  ['a read that finds nothing is answered EAGAIN',             '',        [4],      WASI.EAGAIN,   null,        ['']],
];

describe('the WASI host', () => {
  for (const [name, keys, lengths, errno, count, held] of FD_READS) {
    it(name, () => {
      const host = newHost();
      host.tty.receive(keys);
      const { iovs, buffers } = host.iovecs(lengths);
      const answered = host.call('fd_read', 0, iovs, lengths.length, NREAD);
      const filled = buffers.map(({ at, length }, i) => host.bytes(at, Math.min(length, held[i].length)));
      assert.deepEqual({ errno: answered, count: errno === WASI.ESUCCESS ? host.word(NREAD) : null, filled },
        { errno, count, filled: held });
    });
  }

  it('a write takes its buffers in order, to the screen', () => {
    const host = newHost();
    const { iovs, buffers } = host.iovecs([2, 3]);
    host.put(buffers[0].at, 'ab');
    host.put(buffers[1].at, 'c\nd');
    assert.deepEqual({ errno: host.call('fd_write', 1, iovs, 2, NREAD), count: host.word(NREAD), screen: host.screen.text },
      { errno: WASI.ESUCCESS, count: 5, screen: 'abc\nd' });
  });

  it('a descriptor not open for what is asked, or not there, is answered EBADF', () => {
    const host = newHost();
    const { iovs } = host.iovecs([4]);
    assert.deepEqual({
      writeToInput: host.call('fd_write', 0, iovs, 1, NREAD),
      readFromOutput: host.call('fd_read', 1, iovs, 1, NREAD),
      readFromNone: host.call('fd_read', 3, iovs, 1, NREAD),
      seekNone: host.call('fd_seek', 3),
      statNone: host.call('fd_fdstat_get', 3, 0),
    }, { writeToInput: WASI.EBADF, readFromOutput: WASI.EBADF, readFromNone: WASI.EBADF, seekNone: WASI.EBADF, statNone: WASI.EBADF });
  });

  it('a descriptor is a character device that cannot seek, with the rights it was opened for', () => {
    const host = newHost();
    const stat = (fd) => ({
      errno: host.call('fd_fdstat_get', fd, 0),
      type: host.word(0) & 0xff,
      rights: BigInt(host.word(8)) | (BigInt(host.word(12)) << 32n),
    });
    assert.deepEqual({ stdin: stat(0), stdout: stat(1), seek: host.call('fd_seek', 0) }, {
      stdin: { errno: WASI.ESUCCESS, type: WASI.FILETYPE_CHARACTER_DEVICE, rights: WASI.RIGHTS_FD_READ },
      stdout: { errno: WASI.ESUCCESS, type: WASI.FILETYPE_CHARACTER_DEVICE, rights: WASI.RIGHTS_FD_WRITE },
      seek: WASI.ESPIPE,
    });
  });

  it('closing writes out what a descriptor holds, once; the program\'s end closes the rest', () => {
    const host = newHost();
    const { iovs } = host.iovecs([1]);
    host.descriptors[1].write(euckr('31 c7'));
    host.descriptors[2].write(euckr('32 c7'));
    assert.deepEqual({ first: host.call('fd_close', 1), again: host.call('fd_close', 1), write: host.call('fd_write', 1, iovs, 1, NREAD) },
      { first: WASI.ESUCCESS, again: WASI.EBADF, write: WASI.EBADF });
    host.exit();
    assert.equal(host.screen.text, '12\ufffd\ufffd');
  });
});

// ---- absval.wasm on the tty, as the page runs it

// The page's run of `steps` (terminal_keys.mjs's steps): the tty opened,
// the program run on it, and the tty hung up once it has ended; each step's
// bytes given to the tty once the program has done what the step before
// made it do. Resolves with the screen's text, the answer in it and the
// exit status.
async function onTty(steps) {
  const { tty, screen } = newTty();
  let status = 'still running';
  const run = program.run(tty.open()).then((ended) => {
    status = ended;
    tty.hangup();
  });
  await settled();
  for (const step of steps) {
    tty.receive(bytesOf(step));
    await settled();
  }
  await Promise.race([run, settled()]);
  return { screen: screen.text, shown: numbersIn(screen.text), status };
}

// The same steps at the native program on a real terminal, each once it
// has done what the one before made it do.
async function onPty(steps) {
  const run = await onTerminal(terminal, steps, steps.map(() => 0));
  return { shown: numbersIn(run.shown), status: run.status };
}

describe('absval.wasm on the tty: the key table', () => {
  for (const [name, steps, shows] of keyRows(texts)) {
    it(`${name}: answers as a terminal does`, async () => {
      const [page, pty] = await Promise.all([onTty(steps), onTerminal(terminal, steps)]);
      assert.deepEqual({ shown: page.shown, status: page.status }, { shown: numbersIn(pty.shown), status: pty.status });
      if (shows !== undefined) {
        assert.ok(page.screen.includes(shows), `the screen does not show ${JSON.stringify(shows)}:\n${page.screen}`);
      }
    });
  }
});

describe('absval.wasm on the tty: generated key sequences', () => {
  it(`${SHARDS * SEQUENCES} sequences answer as the terminal does`, async () => {
    const property = fc.asyncProperty(keySequences(fc), async (sequence) => {
      const steps = sequence.map(({ step }) => step);
      const [page, pty] = await Promise.all([onTty(steps), onPty(steps)]);
      assert.deepEqual({ shown: page.shown, status: page.status }, pty);
    });
    const seeds = args.seed === undefined ? Array.from({ length: SHARDS }, (_, shard) => SEED + shard) : [Number(args.seed)];
    const results = await Promise.all(seeds.map((seed) => fc.check(property, { seed, path: args.path, numRuns: SEQUENCES })));
    const failed = results.find((result) => result.failed);
    if (failed) {
      const sequence = failed.counterexample[0].map(({ step }) => ({ step, pause: 0 }));
      assert.fail([`the tty and the terminal differ (seed ${failed.seed}, path ${failed.counterexamplePath},`
        + ` after ${failed.numRuns} sequences and ${failed.numShrinks} shrinks):`, described(sequence),
      String(failed.errorInstance?.message ?? failed.errorInstance)].join('\n'));
    }
  });
});
