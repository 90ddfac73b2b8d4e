// SPDX-License-Identifier: MIT
//
// The page as absval's console: a terminal (xterm.js) with a line discipline
// like a real terminal's, and the minimal WASI host that absval.wasm needs.
//
// The program is the same absval built for WASI. Its reads of standard input
// were made resumable at build time (binaryen's Asyncify on fd_read): when it
// asks for input that the user has not yet typed, fd_read unwinds the
// program's stack, the page waits for a line, then rewinds the stack and the
// read goes on. So the page needs no worker, no SharedArrayBuffer and no
// special headers, and works from any static file server.
//
// What the program writes is EUC-KR; it is decoded as it comes, with a
// streaming decoder, so a character split across two writes still shows.
'use strict';

(function () {
  const WASM = 'absval.wasm';
  const FONT = '18px AbsvalMono';

  // WASI error numbers, rights and file types used here.
  const SUCCESS = 0;
  const BADF = 8;
  const SPIPE = 70;
  const CHARACTER_DEVICE = 2;
  const RIGHT_FD_READ = 1n << 1n;
  const RIGHT_FD_WRITE = 1n << 6n;

  // The stack Asyncify saves while a read waits lives in one page of the
  // program's memory that the page adds before the program starts.
  const ASYNCIFY_STACK = 16384;

  const statusLine = document.getElementById('status');
  const againButton = document.getElementById('again');
  const term = new Terminal({
    fontFamily: 'AbsvalMono, monospace',
    fontSize: 18,
    rows: 12,
    cols: 80,
    convertEol: true,
    cursorBlink: true,
  });

  // What the page offers a test or a curious reader.
  const page = {
    terminal: term,
    runs: 0,
    status: null,          // the last run's exit status
    reading: false,        // whether the program waits for input, all its
                           // output so far on the screen
    promptShownAt: null,   // ms after navigation when the first output showed
    // The screen's lines as a person reads them: a line the terminal
    // wrapped is one line, and blanks at the end of a line do not show.
    screen() {
      const buffer = term.buffer.active;
      const lines = [];
      for (let i = 0; i < buffer.length; i++) {
        const row = buffer.getLine(i);
        const text = row.translateToString(true);
        if (row.isWrapped && lines.length > 0) {
          lines[lines.length - 1] += text;
        } else {
          lines.push(text);
        }
      }
      for (let i = 0; i < lines.length; i++) {
        lines[i] = lines[i].replace(/ +$/, '');
      }
      while (lines.length > 0 && lines[lines.length - 1] === '') {
        lines.pop();
      }
      return lines;
    },
  };
  window.absval = page;

  // The line discipline: typed characters are echoed and collected in
  // `line`; Enter sends the line with its line end, Ctrl-D sends what is
  // typed so far or, at the start of a line, the end of input; Ctrl-C ends
  // the run. Sent bytes wait in `input` for the program's reads.
  let line = '';
  let input = [];          // Uint8Array chunks, and null for an end of input
  let wake = null;         // resolves a read that waits for input
  let running = false;
  let interrupted = false;
  const encoder = new TextEncoder();

  function send(chunk) {
    input.push(chunk);
    if (wake) {
      wake();
    }
  }

  term.onData((data) => {
    if (!running || data.startsWith('\x1b')) {
      return;  // nothing reads; or an arrow or function key, not text
    }
    for (const ch of data) {
      if (ch === '\r') {
        term.write('\r\n');
        // Digits and signs are ASCII; anything else goes as UTF-8, which
        // the program reads as characters that are not a number.
        send(encoder.encode(line + '\n'));
        line = '';
      } else if (ch === '\x7f' || ch === '\b') {
        if (line.length > 0) {
          const last = Array.from(line).pop();
          line = line.slice(0, line.length - last.length);
          const width = last.charCodeAt(0) >= 0x1100 ? 2 : 1;
          term.write('\b \b'.repeat(width));
        }
      } else if (ch === '\x04') {
        send(line === '' ? null : encoder.encode(line));
        line = '';
      } else if (ch === '\x03') {
        term.write('^C\r\n');
        interrupted = true;
        if (wake) {
          wake();
        }
      } else if (ch >= ' ') {
        line += ch;
        term.write(ch);
      }
    }
  });

  // One run of the program, from a new instance; resolves with its status.
  async function run(module) {
    let memory = null;
    let exports = null;
    let asyncifyData = 0;
    let rewinding = false;
    let unwound = false;
    const decoders = new Map([[1, new TextDecoder('euc-kr')], [2, new TextDecoder('euc-kr')]]);

    class Exit {
      constructor(code) {
        this.code = code;
      }
    }

    function view() {
      return new DataView(memory.buffer);
    }

    function bytesOf(iovs, count) {
      const v = view();
      const parts = [];
      for (let i = 0; i < count; i++) {
        const base = v.getUint32(iovs + 8 * i, true);
        const length = v.getUint32(iovs + 8 * i + 4, true);
        parts.push(new Uint8Array(memory.buffer, base, length));
      }
      return parts;
    }

    const wasi = {
      fd_write(fd, iovs, count, written) {
        if (!decoders.has(fd)) {
          return BADF;
        }
        let total = 0;
        for (const part of bytesOf(iovs, count)) {
          const text = decoders.get(fd).decode(part, { stream: true });
          total += part.length;
          term.write(text, () => {
            if (page.promptShownAt === null && text !== '') {
              page.promptShownAt = performance.now();
            }
          });
        }
        view().setUint32(written, total, true);
        return SUCCESS;
      },

      fd_read(fd, iovs, count, read) {
        if (fd !== 0) {
          return BADF;
        }
        if (rewinding) {
          exports.asyncify_stop_rewind();
          rewinding = false;
        } else if (input.length === 0) {
          // Nothing typed yet: unwind, and come back here once there is.
          const v = view();
          v.setUint32(asyncifyData, asyncifyData + 8, true);
          v.setUint32(asyncifyData + 4, asyncifyData + 8 + ASYNCIFY_STACK, true);
          exports.asyncify_start_unwind(asyncifyData);
          unwound = true;
          return SUCCESS;
        }
        let total = 0;
        if (input[0] === null) {
          input.shift();  // the end of input is read once, as on a terminal
        } else {
          for (const part of bytesOf(iovs, count)) {
            let filled = 0;
            while (filled < part.length && input.length > 0 && input[0] !== null) {
              const chunk = input[0];
              const n = Math.min(chunk.length, part.length - filled);
              part.set(chunk.subarray(0, n), filled);
              filled += n;
              if (n === chunk.length) {
                input.shift();
              } else {
                input[0] = chunk.subarray(n);
              }
            }
            total += filled;
            if (filled < part.length) {
              break;
            }
          }
        }
        view().setUint32(read, total, true);
        return SUCCESS;
      },

      fd_seek() {
        return SPIPE;  // a terminal cannot seek
      },

      fd_close() {
        return SUCCESS;
      },

      fd_fdstat_get(fd, stat) {
        if (fd > 2) {
          return BADF;
        }
        // A character device without seek or tell: a terminal.
        const v = view();
        for (let i = 0; i < 24; i++) {
          v.setUint8(stat + i, 0);
        }
        v.setUint8(stat, CHARACTER_DEVICE);
        v.setBigUint64(stat + 8, RIGHT_FD_READ | RIGHT_FD_WRITE, true);
        return SUCCESS;
      },

      environ_sizes_get(count, size) {
        view().setUint32(count, 0, true);
        view().setUint32(size, 0, true);
        return SUCCESS;
      },

      environ_get() {
        return SUCCESS;  // no environment
      },

      proc_exit(code) {
        throw new Exit(code);
      },
    };

    const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi });
    exports = instance.exports;
    memory = exports.memory;
    asyncifyData = memory.grow(1) * 65536;

    try {
      for (;;) {
        exports._start();
        if (!unwound) {
          return 0;
        }
        exports.asyncify_stop_unwind();
        unwound = false;
        await new Promise((resolve) => term.write('', resolve));
        page.reading = true;
        while (input.length === 0 && !interrupted) {
          await new Promise((resolve) => { wake = resolve; });
          wake = null;
        }
        page.reading = false;
        if (interrupted) {
          return 130;  // as a shell reports a program ended by Ctrl-C
        }
        exports.asyncify_start_rewind(asyncifyData);
        rewinding = true;
      }
    } catch (error) {
      if (error instanceof Exit) {
        return error.code;
      }
      throw error;
    }
  }

  async function start(module) {
    againButton.hidden = true;
    line = '';
    input = [];
    interrupted = false;
    running = true;
    page.status = null;
    page.runs += 1;
    statusLine.textContent = '실행 중입니다.';
    term.focus();
    let status;
    try {
      status = await run(module);
    } catch (error) {
      running = false;
      statusLine.textContent = `프로그램이 비정상적으로 끝났습니다: ${error}`;
      againButton.hidden = false;
      return;
    }
    running = false;
    // The terminal draws what it is given a little later: the status shows
    // once all of the program's output is on the screen.
    await new Promise((resolve) => term.write('', resolve));
    page.status = status;
    statusLine.textContent = interrupted
      ? `실행을 멈췄습니다 (Ctrl-C). 종료 상태: ${status}`
      : `프로그램이 끝났습니다. 종료 상태: ${status}`;
    againButton.hidden = false;
    againButton.focus();
  }

  async function main() {
    // The terminal opens once its font has loaded, so that the Korean is
    // drawn with it from the first character, whatever fonts the machine has.
    try {
      await document.fonts.load(FONT, '절');
    } catch (error) {
      // The terminal still opens, with the browser's own fonts.
    }
    if (!document.fonts.check(FONT, '절')) {
      statusLine.textContent = '글꼴을 불러오지 못해 브라우저의 글꼴로 보여 줍니다.';
    }
    term.open(document.getElementById('terminal'));
    let module;
    try {
      const response = await fetch(WASM);
      if (!response.ok) {
        throw new Error(`${WASM}: ${response.status}`);
      }
      module = await WebAssembly.compile(await response.arrayBuffer());
    } catch (error) {
      statusLine.textContent = `프로그램을 불러오지 못했습니다: ${error}`;
      return;
    }
    againButton.addEventListener('click', () => {
      term.reset();
      start(module);
    });
    start(module);
  }

  main();
})();
