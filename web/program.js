// SPDX-License-Identifier: MIT
//
// absval.wasm in the page: inflated from the page's program block as soon as
// the block has been read, then compiled, and run, once a run, on the WASI
// host (wasi-host.js) with the descriptors it is given (a tty's, tty.js).
//
// Compiling and instantiating are done at once, on the page's own thread,
// where the browser allows it (every browser of late does, for a module
// this small): the program is then ready as soon as its bytes are, and no
// result waits behind the page's other work. A browser that refuses (a
// RangeError) does both in the background.
//
// The pause of a read is here, and only here. The program's reads were made
// resumable at build time (binaryen's Asyncify on fd_read), so one read goes
// one way: the program asks the host (fd_read), the host asks the
// descriptor, and a descriptor with nothing to read says so (EAGAIN); then
// the program's stack is unwound, and the run waits on that descriptor
// (its `wait()`, below) until a line is there; the stack is rewound, and the
// same fd_read asks the host again, for real. So the page needs no worker,
// no SharedArrayBuffer and no special headers.
//
// A descriptor that a read can wait on offers
//
//   wait()   resolves once a read would find something, with null, or once
//            the run is to end instead (an interrupt), with the exit status
//            it ends with

import { readBlock } from './data-block.js';
import { WASI, WasiExit, WasiHost } from './wasi-host.js';

export class Program {
  // The program, from the page's data block `block` (its id) that holds it
  // gzip-compressed, as soon as the block has been read whole; the
  // browser's own DecompressionStream inflates it.
  static async load(document, block) {
    const packed = await readBlock(document, block);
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

  // One run, in a new instance, with `descriptors` (standard input, output
  // and error); resolves with its exit status.
  async run(descriptors) {
    const host = new WasiHost(descriptors);
    const asyncify = new Asyncify();
    // fd_read, as the program calls it: the host's, which the rewinding
    // reaches again, and where a read would wait, the unwinding starts.
    let waitsOn = null;
    const imports = {
      ...host.imports,
      fd_read: (fd, ...rest) => {
        asyncify.rewound();
        const errno = host.imports.fd_read(fd, ...rest);
        if (errno === WASI.EAGAIN) {
          waitsOn = descriptors[fd];
          asyncify.startUnwind();  // what this call returns is then not looked at
        }
        return errno;
      },
    };
    const instance = await atOnce(
      () => new WebAssembly.Instance(this.module, { wasi_snapshot_preview1: imports }),
      () => WebAssembly.instantiate(this.module, { wasi_snapshot_preview1: imports }));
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
        const ended = await waitsOn.wait();
        if (ended !== null) {
          status = ended;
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

  // A call into the host that the rewinding reaches (the one that unwound)
  // ends the rewinding; any other call finds nothing to do here.
  rewound() {
    if (this.state === 'rewinding') {
      this.exports.asyncify_stop_rewind();
      this.state = 'running';
    }
  }
}

Asyncify.PAGE_SIZE = 65536;
// The most stack a waiting read saves; it lives in the page added above.
Asyncify.STACK_SIZE = 16384;
