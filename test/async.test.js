'use strict';
// GetProcessListSnapshotAsync: the synchronous snapshot's answer, read on
// libuv's thread pool by the Node-API module (test/table.test.js: no
// thread of its own, the permission model).
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const torv = require('..');
const { pairsOf } = require('./helpers');

test('the same pairs as the synchronous snapshot, as a plain array', async () => {
  const before = pairsOf(torv.GetProcessListSnapshot());
  const list = await torv.GetProcessListSnapshotAsync();
  const after = pairsOf(torv.GetProcessListSnapshot());
  assert.ok(Array.isArray(list));
  const pairs = pairsOf(list);
  assert.strictEqual(pairs.get(process.pid), process.ppid);
  // Processes listed before and after with the same parent are listed so.
  for (const [pid, parent] of before) {
    if (after.get(pid) === parent) assert.strictEqual(pairs.get(pid), parent, `pid ${pid}`);
  }
});

test('concurrent calls each resolve with a whole snapshot', async () => {
  const lists = await Promise.all(Array.from({ length: 20 }, () => torv.GetProcessListSnapshotAsync()));
  for (const list of lists) assert.strictEqual(pairsOf(list).get(process.pid), process.ppid);
});

test('the walk does not hold the event loop: timers run while calls are pending', async () => {
  let ticks = 0;
  const timer = setInterval(() => { ticks++; }, 0);
  try {
    for (let i = 0; i < 50; i++) await torv.GetProcessListSnapshotAsync();
  } finally {
    clearInterval(timer);
  }
  assert.ok(ticks > 0);
});

test('nothing keeps the process alive once the caller is done', () => {
  const root = JSON.stringify(path.join(__dirname, '..'));
  const r = spawnSync(process.execPath, ['-e', `
    const torv = require(${root});
    torv.GetProcessListSnapshotAsync().then((list) => process.stderr.write(String(list.length % 2)));`],
  { encoding: 'utf8', timeout: 20000 });
  assert.strictEqual(r.signal, null, 'ended by the timeout');
  assert.strictEqual(r.status, 0);
  assert.strictEqual(r.stderr, '0');
});

test('in a worker thread too', async () => {
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    require(workerData).GetProcessListSnapshotAsync().then((list) => parentPort.postMessage(list.length % 2));`,
  { eval: true, workerData: path.join(__dirname, '..') });
  const [message] = await Promise.all([
    new Promise((resolve, reject) => { worker.once('message', resolve); worker.once('error', reject); }),
    new Promise((resolve) => worker.once('exit', resolve)),
  ]);
  assert.strictEqual(message, 0);
});
