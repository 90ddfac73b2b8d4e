// SPDX-License-Identifier: MIT
//
// absval.wasm in the page: inflated from the page's program block, which
// follows the scripts, as soon as the block has been read, then compiled,
// and run, once a run, on the WASI host.
//
// Compiling and instantiating are done at once, on the page's own thread,
// where the browser allows it (every browser of late does, for a module
// this small): the program is then ready as soon as its bytes are, and no
// result waits behind the page's other work. A browser that refuses (a
// RangeError) does both in the background.
//
// The program's reads of standard input were made resumable at build time
// (binaryen's Asyncify on fd_read): standard input's read is wrapped here
// so that a read with nothing typed unwinds the program's stack and the run
// waits; once a line is sent, the stack is rewound and the read goes on. So
// the page needs no worker, no SharedArrayBuffer and no special headers.

import { page } from 'absval-facts';
import { blockBytes } from './data-block.js';
import { WasiExit, WasiHost } from './wasi-host.js';

export class Program {
  // The program, from the page's data block that holds it gzip-compressed,
  // in base64, as soon as the block has been read whole; the browser's own
  // DecompressionStream inflates it.
  static async load(document) {
    await blockRead(document);
    const packed = blockBytes(document, page.programBlock);
    // The stream is fed and read here, in promises alone: a Blob's stream
    // (whose bytes Chromium keeps in another process) or a Response's
    // arrayBuffer take turns with the page's other tasks, which on a busy
    // page costs more than the inflating itself.
    const reader = new ReadableStream({
      start(controller) {
        controller.enqueue(packed);
        controller.close();
      },
    }).pipeThrough(new DecompressionStream('gzip')).getReader();
    const chunks = [];
    for (let read = await reader.read(); !read.done; read = await reader.read()) {
      chunks.push(read.value);
    }
    const bytes = new Uint8Array(chunks.reduce((length, chunk) => length + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return new Program(await atOnce(() => new WebAssembly.Module(bytes), () => WebAssembly.compile(bytes)));
  }

  constructor(module) {
    this.module = module;
  }

  // One run, in a new instance, with `descriptors` (wasi-host.js) for its
  // standard input (an input that can wait), output and error; resolves
  // with its exit status. An interrupt while it waits for input ends it
  // with the status the interrupt asks for.
  async run(descriptors) {
    const [stdin, ...outputs] = descriptors;
    const asyncify = new Asyncify();
    const host = new WasiHost([new ResumableInput(stdin, asyncify), ...outputs]);
    const instance = await atOnce(
      () => new WebAssembly.Instance(this.module, { wasi_snapshot_preview1: host.imports }),
      () => WebAssembly.instantiate(this.module, { wasi_snapshot_preview1: host.imports }));
    const { exports } = instance;
    host.bind(exports.memory);
    asyncify.bind(exports);

    let status = 0;
    try {
      for (;;) {
        exports._start();
        if (!asyncify.unwound) {
          break;
        }
        asyncify.stopUnwind();
        const interrupted = await stdin.wait();
        if (interrupted !== null) {
          status = interrupted;
          break;
        }
        asyncify.startRewind();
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

// Resolves once the page's program block has been read whole: once the
// parser has gone past it (a node follows it in the body, as the page's
// last line end does), or has read the whole page. On a slow phone that is
// well before DOMContentLoaded, which waits behind the terminal's first
// frames and the end of the page's load.
function blockRead(document) {
  const read = () => document.readyState !== 'loading'
    || Boolean(document.getElementById(page.programBlock)?.nextSibling);
  return new Promise((resolve) => {
    if (read()) {
      resolve();
      return;
    }
    const observer = new MutationObserver(() => {
      if (read()) {
        observer.disconnect();
        resolve();
      }
    });
    observer.observe(document.body, { childList: true });
    document.addEventListener('DOMContentLoaded', () => {
      observer.disconnect();
      resolve();
    }, { once: true });
  });
}

// What `now` makes, or, where the browser refuses to make it on this thread,
// what `later` resolves with.
async function atOnce(now, later) {
  try {
    return now();
  } catch (error) {
    if (!(error instanceof RangeError)) {
      throw error;
    }
    return later();
  }
}

// Binaryen's Asyncify, as the program's exports offer it: the stack of a
// waiting read is kept in one page of memory of the program's own, added
// past all it uses.
class Asyncify {
  bind(exports) {
    this.exports = exports;
    this.state = 'running';  // or 'unwound' while a read waits, 'rewinding' to resume it
    this.stack = exports.memory.grow(1) * Asyncify.PAGE_SIZE;
  }

  get unwound() {
    return this.state === 'unwound';
  }

  startUnwind() {
    const view = new DataView(this.exports.memory.buffer);
    view.setUint32(this.stack, this.stack + 8, true);
    view.setUint32(this.stack + 4, this.stack + 8 + Asyncify.STACK_SIZE, true);
    this.exports.asyncify_start_unwind(this.stack);
    this.state = 'unwound';
  }

  stopUnwind() {
    this.exports.asyncify_stop_unwind();
  }

  startRewind() {
    this.exports.asyncify_start_rewind(this.stack);
    this.state = 'rewinding';
  }

  // A call into the host that the rewinding reaches: the one that unwound.
  // Returns whether it is that call.
  rewound() {
    if (this.state !== 'rewinding') {
      return false;
    }
    this.exports.asyncify_stop_rewind();
    this.state = 'running';
    return true;
  }
}

Asyncify.PAGE_SIZE = 65536;
// The most stack a waiting read saves; it lives in the page added above.
Asyncify.STACK_SIZE = 16384;

// Standard input whose read can wait: a read that would find nothing starts
// unwinding the program instead (what it returns then is not looked at),
// and is made again, for real, when the rewinding reaches it.
class ResumableInput {
  constructor(descriptor, asyncify) {
    this.descriptor = descriptor;
    this.asyncify = asyncify;
    this.rights = descriptor.rights;
  }

  read(buffers) {
    if (this.asyncify.rewound()) {
      return this.descriptor.read(buffers);
    }
    if (this.descriptor.wouldWait()) {
      this.asyncify.startUnwind();
      return 0;
    }
    return this.descriptor.read(buffers);
  }

  flush() {
    this.descriptor.flush();
  }
}

// Loading starts now; it waits for the program block.
export const loading = Program.load(document);
loading.catch(() => {});  // told by the page once its terminal is open
