'use strict';
// The add-on's walk against the floor in instructions rather than time:
// callgrind counts the user-space instructions of GetProcessListSnapshot's
// walk (torv::CollectProcessPairs) and of the floor (FloorWalk), per process,
// in a PID namespace that holds only this script's Node and the sleeping
// processes it starts, so every run sees a table of the same size. Unlike the
// timed ratios, which move by a few per cent with the machine's load, the
// count is the same from run to run; both walks make the same system calls
// (openat, read and close per process: check with strace -c), so what the
// walk adds to the floor is its own code, and a costlier parser shows here at
// once. Needs valgrind and unshare (root, or unprivileged user namespaces)
// and bench/build.sh's helpers; not part of `npm run bench`.
//
//   node bench/instructions.js
const fs = require('fs');
const os = require('os');
const path = require('path');
const { root, helper, run } = require('./common');
const processTable = require('./process-table');

const SLEEPERS = 100;
const CALLS = 20;
// The walk parses a stat line per process and keeps the pair; the floor
// only finds the parent. About 1.7 here; twice the floor means a parse that
// does work the pairs do not need.
const MAX_RATIO = 2;

// In the namespace, under callgrind: the sleepers, then the calls.
async function measure() {
  const pairs = require(root).GetProcessListSnapshot;
  const floor = require(helper('floor.node')).walk;
  await processTable.grow(SLEEPERS);
  let processes = 0;
  for (let i = 0; i < CALLS; i++) {
    const listed = pairs().length / 2;
    if (floor() !== listed) throw new Error('the add-on and the floor saw different tables');
    processes += listed;
  }
  processTable.killSleepersNow();
  console.log('processes ' + processes);
}

// Inclusive instructions of the function whose name starts with `name` in
// callgrind_annotate's listing.
function inclusive(listing, name) {
  const line = listing.split('\n').find((l) => l.includes(' ' + name) || l.includes(':' + name));
  if (!line) throw new Error(name + ' is not in the profile');
  return Number(line.trim().split(/\s+/)[0].replace(/,/g, ''));
}

function main() {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'torv-instructions-')), 'callgrind.out');
  const namespace = ['--fork', '--pid', '--mount-proc'];
  if (process.getuid() !== 0) namespace.unshift('--user', '--map-root-user');
  const output = run('unshare', namespace.concat(['valgrind', '--tool=callgrind', '--callgrind-out-file=' + file,
    '--toggle-collect=*GetProcessListSnapshot*', '--toggle-collect=FloorWalk*',
    process.execPath, __filename, '--in-namespace']));
  const processes = Number(/processes (\d+)/.exec(output)[1]);
  const listing = run('callgrind_annotate', ['--inclusive=yes', '--threshold=100', file]);
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  const perProcess = (name) => inclusive(listing, name) / processes;
  const walk = perProcess('torv::CollectProcessPairs()');
  const call = perProcess('(anonymous namespace)::GetProcessListSnapshot(');
  const floor = perProcess('FloorWalk()');
  const ratio = walk / floor;
  const line = (label, n) => console.log(label.padEnd(36) + n.toFixed(0).padStart(6) + ' instructions per process');
  console.log(processes / CALLS + ' processes in the table, ' + CALLS + ' calls each');
  line('floor (FloorWalk)', floor);
  line('add-on walk (CollectProcessPairs)', walk);
  line('GetProcessListSnapshot, whole call', call);
  const met = ratio <= MAX_RATIO;
  console.log('walk / floor: ' + ratio.toFixed(2) + 'x (at most ' + MAX_RATIO + 'x: ' + (met ? 'met' : 'missed') + ')');
  if (!met) process.exitCode = 1;
}

if (process.argv[2] === '--in-namespace') {
  measure().catch((err) => {
    console.error(err && err.stack || err);
    process.exitCode = 1;
  });
} else {
  main();
}
