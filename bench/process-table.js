'use strict';
// Grows the process table by sleeping processes (bench/sleepers.cc) and
// shrinks it back, checks which sizes fit under this machine's limits, and
// makes sure no sleeper outlives the benchmark.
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

module.exports = { processCount, sizesThatFit, grow, shrink, killSleepersNow };
