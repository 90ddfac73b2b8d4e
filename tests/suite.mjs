// SPDX-License-Identifier: MIT
//
// What each node suite of the page's tests, and the web bench, starts
// with: its arguments (each --NAME VALUE; those it needs are checked), the
// configured facts (cmake/Facts.cmake), the engine it drives (--browser),
// and node:test's `test` and `before` with the bound on a case, so that a
// case (or a browser's or page's start) that hangs fails by its name, and
// the next one runs. The bound ends a browser that stopped answering, never
// a slow one: a case takes seconds, a minute on a busy machine.
//
//   const { args, facts, engine } = suite('NAME.mjs', { needs: [...], takes: [...] });
//
// `needs` is a list of the names, or a function of the arguments that gives
// them; `takes`, the names that may be left out.

import { readFileSync } from 'node:fs';
import { before, it } from 'node:test';
import { parseArgs } from 'node:util';

export const CASE_MS = 120_000;

export function suite(file, { needs, takes = [] }) {
  const names = typeof needs === 'function' ? [] : needs;
  const { values: args } = parseArgs({
    options: Object.fromEntries([...new Set([...names, ...takes])].map((name) => [name, { type: 'string' }])),
  });
  for (const name of typeof needs === 'function' ? needs(args) : needs) {
    if (!args[name]) {
      throw new Error(`${file} needs --${name}`);
    }
  }
  return { args, facts: JSON.parse(readFileSync(args.facts, 'utf8')), engine: args.browser };
}

export const test = (name, options, fn) => it(name, { timeout: CASE_MS, ...(fn ? options : {}) }, fn ?? options);
export const opening = (fn) => before(fn, { timeout: CASE_MS });
