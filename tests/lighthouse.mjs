// SPDX-License-Identifier: MIT
//
// Lighthouse, the web's own auditor, on the page served compressed, as a
// web server serves it, on Lighthouse's mobile profile (browser_env.mjs's
// lighthouseReport): its accessibility, best practices and SEO score 100,
// and the page asks for nothing but itself (its address and data: URLs).
// (Chromium resolves no host name here, so nothing that it is asked for
// leaves the machine.) The performance score and its metrics are the web
// benchmark's (bench/web.sh), which runs alone.
//
//   node lighthouse.mjs [--browser chromium] --node-modules DIR --facts FACTS.json --bundle DIR

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { lighthouseReport, serve } from './browser_env.mjs';
import { suite } from './suite.mjs';

const { args, facts } = suite('lighthouse.mjs', { needs: ['node-modules', 'facts', 'bundle'], takes: ['browser'] });

// The categories that must score 100 (1 in the report).
const CATEGORIES = ['accessibility', 'best-practices', 'seo'];

describe('Lighthouse, mobile profile, the page served compressed', () => {
  let server;
  let report;
  before(async () => {
    server = await serve([{ prefix: '/', folder: args.bundle }], { gzip: true });
    report = await lighthouseReport(args['node-modules'], facts, `${server.url}/`);
    assert.equal(report.runtimeError, undefined, JSON.stringify(report.runtimeError));
  }, { timeout: 240_000 });
  after(() => server?.close());

  for (const id of CATEGORIES) {
    it(`${id} scores 100`, () => {
      const category = report.categories[id];
      // The audits that count and did not pass, each with what Lighthouse says of it.
      const failed = category.auditRefs.map((ref) => report.audits[ref.id])
        .filter((audit) => audit.score !== null && audit.score < 1)
        .map((audit) => `${audit.id}: ${audit.title}${audit.explanation ? ` (${audit.explanation})` : ''}`);
      assert.deepEqual({ score: category.score * 100, failed }, { score: 100, failed: [] });
    });
  }

  // Its own address, and what it holds in itself (data: URLs).
  it('the page asks for nothing but itself', () => {
    const requested = report.audits['network-requests'].details.items.map((item) => item.url);
    assert.deepEqual(requested.filter((url) => !url.startsWith(`${server.url}/`) && !url.startsWith('data:')), []);
    assert.ok(requested.length > 0, 'Lighthouse saw no request at all');
  });
});
