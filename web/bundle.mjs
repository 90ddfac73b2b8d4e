// SPDX-License-Identifier: MIT
//
// Bundles an ES module and all it imports into one script, as esbuild's
// command line would (--bundle --format=iife --charset=utf8
// --minify-whitespace --minify-syntax: its whitespace and syntax made
// compact, its names as written, for a reader of the page), and says what
// it read, from esbuild's metafile: a depfile, so that the build finds the
// modules a bundle depends on instead of keeping a list, and the list of the
// page's own modules among them (those not of an npm package), whose words
// are characters the page's font must draw (make_font.py).
//
//   node bundle.mjs ENTRY OUT --node-modules DIR --facts FACTS.json
//        --depfile OUT.d --sources OUT.sources
//
// The modules import the configured facts as 'absval-facts'; packages are
// found in --node-modules.

import { writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import process from 'node:process';
import { parseArgs } from 'node:util';

const { values: args, positionals: [entry, out] } = parseArgs({
  allowPositionals: true,
  options: Object.fromEntries(['node-modules', 'facts', 'depfile', 'sources'].map((name) => [name, { type: 'string' }])),
});
const nodeModules = path.resolve(args['node-modules']);
const esbuild = createRequire(path.join(nodeModules, 'noop.js'))('esbuild');

const result = await esbuild.build({
  entryPoints: [entry],
  outfile: out,
  bundle: true,
  format: 'iife',
  charset: 'utf8',
  minifyWhitespace: true,
  minifySyntax: true,
  alias: { 'absval-facts': path.resolve(args.facts) },
  nodePaths: [nodeModules],
  logLevel: 'warning',
  metafile: true,
});

// The metafile names what was read relative to the working directory.
const inputs = Object.keys(result.metafile.inputs).map((input) => path.resolve(process.cwd(), input)).sort();
const escaped = (file) => file.replace(/ /g, '\\ ').replace(/\$/g, '$$$$');
writeFileSync(args.depfile, `${escaped(path.resolve(out))}: ${inputs.map(escaped).join(' \\\n  ')}\n`);
const own = inputs.filter((input) => !input.startsWith(nodeModules + path.sep) && input !== path.resolve(args.facts));
writeFileSync(args.sources, own.map((input) => `${input}\n`).join(''));
