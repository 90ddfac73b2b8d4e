// SPDX-License-Identifier: MIT
//
// The WASI host that absval.wasm runs on in the page: the eight imports of
// WASI preview 1 that the program uses, over a table of its three
// descriptors, the standard streams of a terminal. Standard input is read
// from the terminal's line discipline; standard output and error are decoded
// from EUC-KR as they come (a character split across two writes still
// shows) and written to it. There are no files, no arguments and no
// environment; a descriptor not in the table is answered EBADF by every
// import.
'use strict';

// WASI preview 1, as far as absval uses it.
const WASI = Object.freeze({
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
class WasiExit {
  constructor(status) {
    this.status = status;
  }
}

class WasiHost {
  // `terminal` is a LineDiscipline: what the program reads and writes.
  constructor(terminal) {
    this.terminal = terminal;
    this.memory = null;
    const output = () => ({ rights: WASI.RIGHTS_FD_WRITE, decoder: new TextDecoder('euc-kr') });
    this.descriptors = new Map([
      [0, { rights: WASI.RIGHTS_FD_READ }],
      [1, output()],
      [2, output()],
    ]);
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

  // Whether a read of `fd` would have to wait for the terminal.
  wouldWait(fd) {
    return this.descriptor(fd, WASI.RIGHTS_FD_READ) !== null && !this.terminal.hasInput();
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
    if (this.descriptor(fd, WASI.RIGHTS_FD_READ) === null) {
      return WASI.EBADF;
    }
    let total = 0;
    for (const buffer of this.buffers(iovs, count)) {
      if (buffer.length === 0) {
        continue;
      }
      const bytes = this.terminal.read(buffer.length);
      if (bytes === null) {
        break;
      }
      buffer.set(bytes);
      total += bytes.length;
      if (bytes.length < buffer.length) {
        break;  // a read ends with its line, or at an end of input
      }
    }
    new DataView(this.memory.buffer).setUint32(nread, total, true);
    return WASI.ESUCCESS;
  }

  fdWrite(fd, iovs, count, nwritten) {
    const descriptor = this.descriptor(fd, WASI.RIGHTS_FD_WRITE);
    if (descriptor === null) {
      return WASI.EBADF;
    }
    let total = 0;
    for (const buffer of this.buffers(iovs, count)) {
      const text = descriptor.decoder.decode(buffer, { stream: true });
      if (text !== '') {
        this.terminal.output(text);
      }
      total += buffer.length;
    }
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
    this.flush(this.descriptors.get(fd));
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

  // Writes out what a decoder still holds: the end of a character that
  // never came shows as a replacement character.
  flush(descriptor) {
    const text = descriptor.decoder?.decode() ?? '';
    if (text !== '') {
      this.terminal.output(text);
    }
  }

  // The program has ended: its output streams are flushed.
  exit() {
    for (const descriptor of this.descriptors.values()) {
      this.flush(descriptor);
    }
  }
}
