// SPDX-License-Identifier: MIT
//
// The WASI host that absval.wasm runs on in the page: the eight imports of
// WASI preview 1 that the program uses, over a table of descriptors, one
// object each, as a terminal gives a program its standard streams:
//
//   0  TerminalInput    reads the lines the terminal sent (an InputQueue)
//   1  TerminalOutput   decodes EUC-KR as it comes (a character split
//   2  TerminalOutput   across two writes still shows) and writes it
//                       through the terminal's line discipline
//
// A descriptor has `rights` (what it was opened for), `read(buffers)` or
// `write(buffers)`, which return how many bytes they took and never wait,
// and `flush()`. There are no files, no arguments and no environment; a
// descriptor not in the table, or not open for what is asked, is answered
// EBADF by every import.
//
// Standard input is an input that can wait, which the run loop
// (program.js) suspends the program on:
//
//   wouldWait()      whether a read now would find nothing
//   wait()           resolves once a read would find something, with null,
//                    or once an interrupt came, with the exit status it
//                    asks for
//   onReaderWaits    an event, fired each time a reader starts to wait

import { Emitter } from './emitter.js';

// WASI preview 1, as far as absval uses it.
export const WASI = Object.freeze({
  ESUCCESS: 0,
  EBADF: 8,
  ESPIPE: 70,
  FILETYPE_CHARACTER_DEVICE: 2,
  RIGHTS_FD_READ: 1n << 1n,
  RIGHTS_FD_WRITE: 1n << 6n,
  FDSTAT_SIZE: 24,
  IOVEC_SIZE: 8,
});

// Thrown by proc_exit, to leave the program with its status.
export class WasiExit {
  constructor(status) {
    this.status = status;
  }
}

// Standard input: the lines the terminal sent, a read at most a line; the
// one owner of the waiting for them.
export class TerminalInput {
  constructor(input) {
    this.input = input;
    this.rights = WASI.RIGHTS_FD_READ;
    this.readerWaits = new Emitter();
    this.onReaderWaits = this.readerWaits.event;
  }

  wouldWait() {
    return this.input.empty;
  }

  wait() {
    this.readerWaits.fire();
    return new Promise((resolve) => {
      // The wait is over once there is something to read, or an interrupt.
      const over = () => {
        if (!this.input.empty || this.input.interruptStatus !== null) {
          subscription.dispose();
          resolve(this.input.interruptStatus);
        }
      };
      const subscription = this.input.onSent(over);
      over();
    });
  }

  read(buffers) {
    let total = 0;
    for (const buffer of buffers) {
      if (buffer.length === 0) {
        continue;
      }
      const bytes = this.input.take(buffer.length);
      if (bytes === null) {
        break;
      }
      buffer.set(bytes);
      total += bytes.length;
      if (bytes.length < buffer.length) {
        break;  // a read ends with its line, or at an end of input
      }
    }
    return total;
  }

  flush() {}
}

// Standard output or error: the program's EUC-KR, written through the
// terminal (its line discipline's `output(text)`), which shows it.
export class TerminalOutput {
  constructor(terminal) {
    this.terminal = terminal;
    this.rights = WASI.RIGHTS_FD_WRITE;
    this.decoder = new TextDecoder('euc-kr');
  }

  write(buffers) {
    let total = 0;
    for (const buffer of buffers) {
      const text = this.decoder.decode(buffer, { stream: true });
      if (text !== '') {
        this.terminal.output(text);
      }
      total += buffer.length;
    }
    return total;
  }

  // Writes out what the decoder still holds: the end of a character that
  // never came shows as a replacement character.
  flush() {
    const text = this.decoder.decode();
    if (text !== '') {
      this.terminal.output(text);
    }
  }
}

export class WasiHost {
  // `descriptors`: the program's descriptors, from 0 on.
  constructor(descriptors) {
    this.memory = null;
    this.descriptors = new Map(descriptors.map((descriptor, fd) => [fd, descriptor]));
    this.imports = {
      fd_read: this.fdRead.bind(this),
      fd_write: this.fdWrite.bind(this),
      fd_seek: this.fdSeek.bind(this),
      fd_close: this.fdClose.bind(this),
      fd_fdstat_get: this.fdFdstatGet.bind(this),
      environ_get: () => WASI.ESUCCESS,
      environ_sizes_get: this.environSizesGet.bind(this),
      proc_exit: (status) => {
        throw new WasiExit(status);
      },
    };
  }

  // The program's memory, once it is instantiated.
  bind(memory) {
    this.memory = memory;
  }

  // The descriptor `fd` when it is open with `right`.
  descriptor(fd, right) {
    const descriptor = this.descriptors.get(fd);
    return descriptor && (descriptor.rights & right) !== 0n ? descriptor : null;
  }

  // The buffers of an iovec array, as views into the program's memory.
  buffers(iovs, count) {
    const view = new DataView(this.memory.buffer);
    const buffers = [];
    for (let i = 0; i < count; i++) {
      const at = iovs + WASI.IOVEC_SIZE * i;
      buffers.push(new Uint8Array(this.memory.buffer, view.getUint32(at, true), view.getUint32(at + 4, true)));
    }
    return buffers;
  }

  fdRead(fd, iovs, count, nread) {
    const descriptor = this.descriptor(fd, WASI.RIGHTS_FD_READ);
    if (descriptor === null) {
      return WASI.EBADF;
    }
    const total = descriptor.read(this.buffers(iovs, count));
    new DataView(this.memory.buffer).setUint32(nread, total, true);
    return WASI.ESUCCESS;
  }

  fdWrite(fd, iovs, count, nwritten) {
    const descriptor = this.descriptor(fd, WASI.RIGHTS_FD_WRITE);
    if (descriptor === null) {
      return WASI.EBADF;
    }
    const total = descriptor.write(this.buffers(iovs, count));
    new DataView(this.memory.buffer).setUint32(nwritten, total, true);
    return WASI.ESUCCESS;
  }

  fdSeek(fd) {
    return this.descriptors.has(fd) ? WASI.ESPIPE : WASI.EBADF;  // a terminal cannot seek
  }

  fdClose(fd) {
    if (!this.descriptors.has(fd)) {
      return WASI.EBADF;
    }
    this.descriptors.get(fd).flush();
    this.descriptors.delete(fd);
    return WASI.ESUCCESS;
  }

  fdFdstatGet(fd, stat) {
    const descriptor = this.descriptors.get(fd);
    if (!descriptor) {
      return WASI.EBADF;
    }
    // A character device, with no flags, that can do what it was opened for.
    const view = new DataView(this.memory.buffer);
    new Uint8Array(this.memory.buffer, stat, WASI.FDSTAT_SIZE).fill(0);
    view.setUint8(stat, WASI.FILETYPE_CHARACTER_DEVICE);
    view.setBigUint64(stat + 8, descriptor.rights, true);
    return WASI.ESUCCESS;
  }

  environSizesGet(count, size) {
    const view = new DataView(this.memory.buffer);
    view.setUint32(count, 0, true);
    view.setUint32(size, 0, true);
    return WASI.ESUCCESS;
  }

  // The program has ended: its output streams are flushed.
  exit() {
    for (const descriptor of this.descriptors.values()) {
      descriptor.flush();
    }
  }
}
