'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');

// A worker that calls process.exit() inside an argument's valueOf ends there:
// no later conversion, no catch block and no line after the call runs.
// flags: [0] after the call, [1] in the catch block, [2] the second valueOf.
const SOURCE = `
  const { workerData: { root, which, flags } } = require('node:worker_threads');
  const { CreateAffinityMask } = require(root);
  const arg = (i) => ({ valueOf() { if (i === which) process.exit(3); if (i === 1) flags[2] = 1; return 4; } });
  try { CreateAffinityMask(arg(0), arg(1)); } catch { flags[1] = 1; }
  flags[0] = 1;
`;

for (const [which, name] of [[0, 'first'], [1, 'second']]) {
  test(`process.exit() in a worker during the ${name} conversion ends the worker at once`, async () => {
    const flags = new Int32Array(new SharedArrayBuffer(12));
    const worker = new Worker(SOURCE, { eval: true, workerData: { root: path.join(__dirname, '..'), which, flags } });
    const code = await new Promise((resolve, reject) => { worker.once('exit', resolve); worker.once('error', reject); });
    assert.strictEqual(code, 3);
    assert.deepStrictEqual(Array.from(flags), [0, 0, 0]);
  });
}

// Runs test/fixtures/worker-child.js MODE; its findings come on stderr.
function workerChild(mode) {
  const r = spawnSync(process.execPath, [path.join(__dirname, 'fixtures', 'worker-child.js'), mode], {
    encoding: 'utf8', timeout: 60000,
  });
  assert.strictEqual(r.status, 0, r.stderr);
  return { lines: r.stdout.split('\n').slice(0, -1), found: JSON.parse(r.stderr) };
}

// The package's exports, as this thread sees them.
const EXPORTS = Object.keys(require('..'));
const calledBoth = (calls) => ({ keys: EXPORTS, masks: ['240'], evenSnapshots: calls, selfListed: calls });

test('the main thread and four workers load the add-on at once and call both functions', () => {
  const { lines, found } = workerChild('concurrent');
  assert.deepStrictEqual(found.main, calledBoth(50));
  assert.deepStrictEqual(found.workers, Array(4).fill({ code: 0, result: calledBoth(50) }));
  // Every call's four lines arrive whole, from whichever thread.
  const count = (v) => lines.filter((l) => l === v).length;
  assert.deepStrictEqual([lines.length, count('1'), count('4'), count('240')], [1000, 250, 250, 500]);
});

test('a re-require after clearing the cache loads it again, then a worker too', () => {
  const { found } = workerChild('recache');
  assert.deepStrictEqual(found, { distinct: true, again: calledBoth(1), worker: { code: 0, result: calledBoth(1) } });
});

test('a worker terminated in the middle of its calls leaves the add-on usable', () => {
  const { found } = workerChild('terminate');
  assert.deepStrictEqual(found, { code: 1, main: calledBoth(1), next: { code: 0, result: calledBoth(1) } });
});
