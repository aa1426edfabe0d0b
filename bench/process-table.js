'use strict';
// Grows the process table by sleeping processes (bench/sleepers.cc) and
// shrinks it back, checks which sizes fit under this machine's limits, and
// makes sure no sleeper outlives the benchmark. Starts the trees that the
// tree killers end (bench/process_tree.cc).
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const { helper } = require('./common');

function processCount() {
  return fs.readdirSync('/proc').filter((n) => /^[1-9]\d*$/.test(n)).length;
}

function readNumber(file) {
  return Number(fs.readFileSync(file, 'utf8').trim());
}

function maxUserProcesses() {
  const line = fs.readFileSync('/proc/self/limits', 'utf8').split('\n')
    .filter((l) => /^Max processes/.test(l))[0] || '';
  const soft = line.split(/\s{2,}/)[1];
  return soft === undefined || soft === 'unlimited' ? Infinity : Number(soft);
}

// The sizes (extra processes) with room in the table: below pid_max,
// threads-max and our process limit, with a margin for the rest of the
// machine. `rest` is the table's size at rest.
function sizesThatFit(sizes) {
  const limit = Math.min(readNumber('/proc/sys/kernel/pid_max'), readNumber('/proc/sys/kernel/threads-max'),
    maxUserProcesses());
  const rest = processCount();
  const fit = sizes.filter((n) => {
    const ok = n >= 0 && n <= 20000 && rest + n + 2000 <= limit;
    if (!ok) console.error('bench: skipping +' + n + ' processes: the limit here is ' + limit + ' with ' + rest + ' running');
    return ok;
  });
  return { sizes: fit, rest };
}

// One spawner at a time, in its own session and process group. It kills and
// reaps its children when its stdin closes (also when this process dies), on
// SIGTERM, or after its time limit; they die with it if it is killed.
let sleepers = null;

function startSleepers(count, maxSeconds) {
  const child = childProcess.spawn(helper('sleepers'), [String(count), String(maxSeconds)], {
    detached: true, stdio: ['pipe', 'pipe', 'inherit']
  });
  sleepers = child;
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (/ready \d+\n/.test(text)) resolve(child);
    });
    child.on('exit', (code) => {
      if (sleepers === child) sleepers = null;
      reject(new Error('sleepers exited with ' + code + ' before it was ready'));
    });
  });
}

function stopSleepers() {
  const child = sleepers;
  if (!child) return Promise.resolve();
  sleepers = null;
  return new Promise((resolve) => {
    child.on('exit', resolve);
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.stdin.end();
    child.kill('SIGTERM');
  });
}

function killSleepersNow() {
  if (!sleepers) return;
  try { process.kill(-sleepers.pid, 'SIGKILL'); } catch (err) { /* already gone */ }
  sleepers = null;
}

process.on('exit', killSleepersNow);
['SIGINT', 'SIGTERM', 'SIGHUP'].forEach((signal) => {
  process.on(signal, () => {
    killSleepersNow();
    process.exit(128 + os.constants.signals[signal]);
  });
});

async function waitForTable(target, slack) {
  // The kernel reaps asynchronously; wait until the table has settled.
  for (let i = 0; i < 100; i++) {
    if (Math.abs(processCount() - target) <= slack) return;
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Adds `extra` sleeping processes; gives the table's size before and after,
// and the pid of the grower, whose children they are (null at rest).
async function grow(extra) {
  const before = processCount();
  let grower = null;
  if (extra > 0) {
    grower = (await startSleepers(extra, 1800)).pid;
    await waitForTable(before + extra, Math.max(20, extra / 50));
  }
  return { before, table: processCount(), grower };
}

// Ends the sleepers and waits until the table is back to `before`.
async function shrink(before) {
  await stopSleepers();
  await waitForTable(before, 20);
}

// A tree of sleeping processes: a parent, `children` children and
// `grandchildren` of each. Gives { pid: the parent's, pids: the whole
// tree's, left }, once all of them run; `left` is a promise of how many of
// them were still alive after `maxSeconds` (0 once all have died). Its
// reaper, not part of the tree, dies with this process, and the tree ends
// itself shortly after `maxSeconds`.
function startTree(children, grandchildren, maxSeconds) {
  const child = childProcess.spawn(helper('process_tree'), [String(children), String(grandchildren), String(maxSeconds)],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  let text = '';
  let tree = null;
  const left = new Promise((resolve, reject) => {
    child.on('exit', (code) => {
      const counted = /^(gone|left (\d+))$/m.exec(text);
      if (counted) resolve(counted[2] === undefined ? 0 : Number(counted[2]));
      else reject(new Error('process_tree exited with ' + code + ' before its tree ' + (tree ? 'ended' : 'was ready')));
    });
  });
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const ready = /^ready (\d+)((?: \d+)+)\n/m.exec(text);
      if (ready && !tree) {
        tree = { pid: Number(ready[1]), pids: ready[2].trim().split(' ').map(Number), left };
        resolve(tree);
      }
    });
    left.catch(reject);
  });
}

module.exports = { processCount, sizesThatFit, grow, shrink, killSleepersNow, startTree };
