'use strict';
// CreateAffinityMask against a JavaScript reference on seeded random
// arguments of every kind. The calls run in a child: their diagnostic lines go
// to the C stdout, which under `node --test` would be the TAP stream.
// Reproduce a failure with TORV_SEED=<seed printed> npm run test:reliability.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const CHILD = path.join(__dirname, 'fixtures', 'affinity-property-child.js');
const CASES = 20000;

test('CreateAffinityMask agrees with ToInt32 and a BigInt mask on random arguments', () => {
  const seed = process.env.TORV_SEED !== undefined ? Number(process.env.TORV_SEED) >>> 0 : Math.floor(Math.random() * 2 ** 32);
  const r = spawnSync(process.execPath, [CHILD, String(seed), String(CASES)], {
    stdio: ['ignore', 'pipe', 'pipe', 'pipe'], encoding: 'utf8', maxBuffer: 64 << 20,
  });
  const where = `seed ${seed} (rerun with TORV_SEED=${seed})`;
  assert.strictEqual(r.status, 0, `${where}: child failed\n${r.stderr}`);
  const verdict = JSON.parse(r.output[3]);
  assert.deepStrictEqual(verdict.mismatches, [], `${where}: calls that differ from the reference`);
  // Every kind of outcome was reached, so the comparison meant something.
  for (const [kind, n] of Object.entries(verdict.kinds)) assert.ok(n > CASES / 20, `${where}: only ${n} calls ${kind}`);
  assert.ok(r.stdout === verdict.expectedLines, `${where}: diagnostic lines differ from the reference ` +
    `(${r.stdout.length} bytes written, ${verdict.expectedLines.length} expected; first difference at byte ` +
    `${[...r.stdout].findIndex((c, i) => c !== verdict.expectedLines[i])})`);
});
