'use strict';
// Child of bench/timing.js: what the package's async calls keep, in a Node
// of its own. First resident memory, after a full collection, over CALLS
// calls of processTable() and processInfo() with argv in a loop that never
// yields (sampled without a collection), of processTableAsync() and then of
// GetProcessListSnapshotAsync(),
// each awaited before the next, sampled after every tenth of them, from
// after a tenth as many to warm up; then INSTANCES fresh instances of the package (its
// require.cache entries cleared, as a test runner that gives each file its
// own does), each used once: the threads (/proc/self/task) and the memory
// they add. Writes the figures as JSON to REPORT.
//
//   node --expose-gc bench/async-footprint.js CALLS INSTANCES REPORT
const fs = require('fs');
const path = require('path');

const [calls, instances] = process.argv.slice(2, 4).map(Number);
const reportFile = process.argv[4];
const root = path.join(__dirname, '..');

function rss() {
  global.gc();
  return process.memoryUsage.rss();
}

function threads() {
  return fs.readdirSync('/proc/self/task').length;
}

function fresh() {
  for (const key of Object.keys(require.cache)) {
    if (key.startsWith(root + path.sep) && !key.startsWith(__dirname + path.sep)) delete require.cache[key];
  }
  return require(root);
}

// RSS in bytes before the calls and after each tenth of them.
async function rssOver(fn) {
  const step = Math.max(1, Math.round(calls / 10));
  for (let i = 0; i < step; i++) await fn();
  const samples = [rss()];
  for (let done = 0; done < calls;) {
    const end = Math.min(calls, done + step);
    for (; done < end; done++) await fn();
    samples.push(rss());
  }
  return samples;
}

// The same for synchronous calls in one loop that never yields: what a
// table keeps must be given back within the call, not at a later turn.
function rssOverSync(fn) {
  const step = Math.max(1, Math.round(calls / 10));
  for (let i = 0; i < step; i++) fn();
  const samples = [process.memoryUsage.rss()];
  for (let done = 0; done < calls;) {
    const end = Math.min(calls, done + step);
    for (; done < end; done++) fn();
    samples.push(process.memoryUsage.rss());
  }
  return samples;
}

async function main() {
  const torv = require(root);
  const result = { calls, syncCalls: calls };
  const argv = { fields: ['argv'] };
  result.tableSync = rssOverSync(() => torv.processTable(argv));
  result.infoSync = rssOverSync(() => torv.processInfo(process.pid, argv));
  result.tableAsync = await rssOver(torv.processTableAsync);
  result.snapshotAsync = await rssOver(torv.GetProcessListSnapshotAsync);
  // The pool's threads started with the calls above; what more instances add
  // comes on top of them.
  const before = { threads: threads(), rss: rss() };
  for (let i = 0; i < instances; i++) {
    const instance = fresh();
    await Promise.all([instance.processTableAsync(), instance.GetProcessListSnapshotAsync()]);
  }
  result.instances = { count: instances, threadsBefore: before.threads, threadsAfter: threads(),
    rssBefore: before.rss, rssAfter: rss() };
  fs.writeFileSync(reportFile, JSON.stringify(result));
}

main().catch((err) => {
  console.error(err && err.stack || err);
  process.exitCode = 1;
});
