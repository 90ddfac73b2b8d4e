// SPDX-License-Identifier: MIT
//
// The WASI host that absval.wasm runs on in the page: the eight imports of
// WASI preview 1 that the program uses, over a table of descriptors, one
// object each (as browser_wasi_shim has them). The host knows descriptors
// only; what is behind them, and what happens while a read would wait, is
// their owners' (tty.js, program.js). A descriptor has
//
//   rights           what it was opened for (RIGHTS_FD_READ, RIGHTS_FD_WRITE)
//   read(buffer)     fills `buffer` from its start, and returns how many
//                    bytes it filled (0 at an end of input), or null when
//                    nothing is there yet: a read now would wait
//   write(buffer)    takes `buffer`, and returns how many bytes it took
//   close()          writes out what it still holds
//
// and never waits. A read or write of several buffers goes through them in
// order and ends at the first one not filled or taken whole (a read ends
// with its line); a read that finds nothing in its first buffer is answered
// EAGAIN. There are no files, no arguments and no environment; a descriptor
// not in the table, or not open for what is asked, is answered EBADF.

// WASI preview 1, as far as absval uses it.
export const WASI = Object.freeze({
  ESUCCESS: 0,
  EAGAIN: 6,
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

export class WasiHost {
  // `descriptors`: the program's descriptors, from 0 on.
  constructor(descriptors) {
    this.memory = null;
    this.descriptors = new Map(descriptors.map((descriptor, fd) => [fd, descriptor]));
    this.imports = {
      fd_read: (fd, iovs, count, nread) => this.transfer(fd, WASI.RIGHTS_FD_READ, iovs, count, nread),
      fd_write: (fd, iovs, count, nwritten) => this.transfer(fd, WASI.RIGHTS_FD_WRITE, iovs, count, nwritten),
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

  // A read (`right` RIGHTS_FD_READ) or a write of the iovec array `iovs`,
  // `count` buffers in the program's memory, on descriptor `fd`; how many
  // bytes it moved goes to `done`.
  transfer(fd, right, iovs, count, done) {
    const descriptor = this.descriptors.get(fd);
    if (!descriptor || (descriptor.rights & right) === 0n) {
      return WASI.EBADF;
    }
    const view = new DataView(this.memory.buffer);
    let total = 0;
    for (let i = 0; i < count; i++) {
      const at = iovs + WASI.IOVEC_SIZE * i;
      const buffer = new Uint8Array(this.memory.buffer, view.getUint32(at, true), view.getUint32(at + 4, true));
      if (buffer.length === 0) {
        continue;
      }
      const moved = right === WASI.RIGHTS_FD_READ ? descriptor.read(buffer) : descriptor.write(buffer);
      if (moved === null) {
        if (total === 0) {
          return WASI.EAGAIN;
        }
        break;
      }
      total += moved;
      if (moved < buffer.length) {
        break;
      }
    }
    view.setUint32(done, total, true);
    return WASI.ESUCCESS;
  }

  fdSeek(fd) {
    return this.descriptors.has(fd) ? WASI.ESPIPE : WASI.EBADF;  // a terminal cannot seek
  }

  fdClose(fd) {
    if (!this.descriptors.has(fd)) {
      return WASI.EBADF;
    }
    this.descriptors.get(fd).close();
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

  // The program has ended: the descriptors it left open are closed.
  exit() {
    for (const descriptor of this.descriptors.values()) {
      descriptor.close();
    }
    this.descriptors.clear();
  }
}
