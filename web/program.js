// SPDX-License-Identifier: MIT
//
// absval.wasm in the page: compiled from the page itself as soon as this
// script runs, before the terminal's scripts are read, and run, once a run,
// on the WASI host with a terminal for its standard streams.
//
// Compiling and instantiating are done at once, on the page's own thread,
// where the browser allows it (every browser of late does, for a module
// this small): the program is then ready, and can write its prompt, before
// the terminal has even opened, and no result waits behind the page's other
// work. A browser that refuses (a RangeError) does both in the background.
//
// The program's reads of standard input were made resumable at build time
// (binaryen's Asyncify on fd_read): when it reads with nothing typed, the
// read unwinds the program's stack and the run waits; once a line is sent,
// the stack is rewound and the read goes on. So the page needs no worker, no
// SharedArrayBuffer and no special headers.
'use strict';

class Program {
  // The program, from the page's data block that holds it in base64.
  static async load(document) {
    const text = document.getElementById(Program.BLOCK).textContent.trim();
    let bytes;
    if (Uint8Array.fromBase64) {
      bytes = Uint8Array.fromBase64(text);
    } else {
      const binary = atob(text);
      bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) {
        bytes[i] = binary.charCodeAt(i);
      }
    }
    return new Program(await Program.atOnce(() => new WebAssembly.Module(bytes), () => WebAssembly.compile(bytes)));
  }

  // What `now` makes, or, where the browser refuses to make it on this
  // thread, what `later` resolves with.
  static async atOnce(now, later) {
    try {
      return now();
    } catch (error) {
      if (!(error instanceof RangeError)) {
        throw error;
      }
      return later();
    }
  }

  constructor(module) {
    this.module = module;
  }

  // One run, in a new instance, with `terminal` (a LineDiscipline) for its
  // standard streams; resolves with its exit status. An interrupt while it
  // waits for input ends it with the interrupt's status.
  async run(terminal) {
    const host = new WasiHost(terminal);
    let exports = null;
    let state = 'running';  // or 'unwound' while a read waits, 'rewinding' to resume it
    let stack = 0;          // where Asyncify keeps the stack of a waiting read
    const imports = {
      ...host.imports,
      fd_read(fd, iovs, count, nread) {
        if (state === 'rewinding') {
          exports.asyncify_stop_rewind();
          state = 'running';
        } else if (host.wouldWait(fd)) {
          const view = new DataView(exports.memory.buffer);
          view.setUint32(stack, stack + 8, true);
          view.setUint32(stack + 4, stack + 8 + Program.STACK_SIZE, true);
          exports.asyncify_start_unwind(stack);
          state = 'unwound';
          return WASI.ESUCCESS;
        }
        return host.fdRead(fd, iovs, count, nread);
      },
    };
    const instance = await Program.atOnce(
      () => new WebAssembly.Instance(this.module, { wasi_snapshot_preview1: imports }),
      () => WebAssembly.instantiate(this.module, { wasi_snapshot_preview1: imports }));
    exports = instance.exports;
    host.bind(exports.memory);
    // One page of memory of its own, past all the program uses.
    stack = exports.memory.grow(1) * Program.PAGE_SIZE;

    let status = 0;
    try {
      for (;;) {
        exports._start();
        if (state !== 'unwound') {
          break;
        }
        exports.asyncify_stop_unwind();
        await terminal.readable();
        if (terminal.signal !== null) {
          status = terminal.signal;
          break;
        }
        exports.asyncify_start_rewind(stack);
        state = 'rewinding';
      }
    } catch (error) {
      if (!(error instanceof WasiExit)) {
        throw error;
      }
      status = error.status;
    }
    host.exit();
    return status;
  }
}

// The id of the page's data block that holds the program; it comes before
// this script.
Program.BLOCK = 'absval-wasm';
Program.PAGE_SIZE = 65536;
// The most stack a waiting read saves; it lives in the page added above.
Program.STACK_SIZE = 16384;

// Compiling starts now, while the rest of the page is read.
Program.loading = Program.load(document);
Program.loading.catch(() => {});  // told by the page once its terminal is open
