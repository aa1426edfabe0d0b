'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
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
