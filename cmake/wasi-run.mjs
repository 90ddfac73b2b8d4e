// SPDX-License-Identifier: MIT
//
// Runs a WASI program (a .wasm module) under node, as a native program would
// run: its standard input, output and error are this process's, it gets the
// arguments after the module's path and this process's environment, and this
// process exits with the program's status.
//
//   node wasi-run.mjs PROGRAM.wasm [ARGS...]

import { fstatSync, openSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import process from 'node:process';

// node:wasi warns on standard error that it is experimental; the program's
// standard error is its own, so the warning is dropped before node:wasi is
// loaded.
process.removeAllListeners('warning');

const [program, ...args] = process.argv.slice(2);
if (program === undefined) {
  process.stderr.write('usage: node wasi-run.mjs PROGRAM.wasm [ARGS...]\n');
  process.exit(2);
}
// node leaves its standard streams in non-blocking mode, where a read of an
// empty pipe or terminal fails at once instead of waiting for input. Such a
// stream is opened again, which gives a blocking descriptor for the same pipe
// or terminal; a regular file keeps its descriptor, whose offset the next
// reader of the file shares.
function blocking(fd, flags) {
  const stat = fstatSync(fd);
  if (stat.isFIFO() || stat.isCharacterDevice()) {
    return openSync(`/proc/self/fd/${fd}`, flags);
  }
  return fd;
}

const { WASI } = await import('node:wasi');
const wasi = new WASI({
  version: 'preview1',
  args: [program, ...args],
  env: process.env,
  stdin: blocking(0, 'r'),
  stdout: blocking(1, 'a'),
  stderr: blocking(2, 'a'),
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
process.exitCode = wasi.start(instance);
